/* The version-11 step interrupted after its first statement. */
ALTER TABLE TBLINVITEMS ADD ISLIFEDRUG SMALLINT;
COMMIT;
