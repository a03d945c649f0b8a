/* The version-9 step interrupted after its first statement. */
ALTER TABLE TBLINVITEMS ADD GOODSID INTEGER;
COMMIT;
