/*
 * Exercises the Query dataset on a small table of three makers written through a separate Db
 * connection and committed for good. SetUp then builds TdmlMain and a Query that runs on its
 * tranOrvikClient transaction. The tests walk the cursor and its scroll events, recompute
 * calculated fields during edits, and route post events and cached updates to OnUpdateRecord.
 * Others cancel cached changes and check that a DatasetModel follows the query as it opens and
 * closes.
 */
#include "DbFixture.h"

#include "common/OrvikError.h"
#include "database/DatasetModel.h"
#include "database/datMain.h"

using namespace dbtest;

namespace {

class DatasetTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        {
            Db db(file);
            for (int i = 1; i <= 3; ++i)
                db.exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:I, :T)"),
                        {{"I", i}, {"T", QStringLiteral("Завод %1").arg(i)}});
            db.tr.Commit();
        }
        dm = std::make_unique<TdmlMain>(paramsFor(file));
        q = std::make_unique<Query>(
            dm->tranOrvikClient, QStringLiteral("qryTest"),
            QStringLiteral("SELECT MAKERID, MAKERTITLE FROM TBLMAKERS WHERE MAKERID > 0 ORDER BY MAKERID"));
    }
    void TearDown() override
    {
        // The query is released before dm because it was built on dm's transaction.
        q.reset();
        dm.reset();
        DatabaseTest::TearDown();
    }
    std::unique_ptr<TdmlMain> dm;
    std::unique_ptr<Query> q;
};

}  // namespace

TEST_F(DatasetTest, CursorAndScrollEvents)
{
    QList<int> scrolled;
    q->AfterScroll = [&](Dataset& d) {
        scrolled << (d.IsEmpty() ? -1 : d.FieldByName(QStringLiteral("MAKERID")).AsInteger());
    };
    q->Open();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_TRUE(q->Bof());
    QList<int> seen;
    // Field names are found regardless of case: makerid finds MAKERID.
    for (q->First(); !q->Eof(); q->Next()) seen << q->FieldByName(QStringLiteral("makerid")).AsInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // The last Next cannot move past record 3, so the event repeats its id while Eof turns true.
    EXPECT_EQ(scrolled, (QList<int>{1, 1, 2, 3, 3}));  // open, First, Next, Next, Next onto Eof
    EXPECT_TRUE(q->Locate(QStringLiteral("MAKERTITLE"), QStringLiteral("Завод 2")));
    // RecNo counts from 1, so Завод 2 is record 2.
    EXPECT_EQ(q->RecNo(), 2);
    EXPECT_FALSE(q->Locate(QStringLiteral("MAKERID"), 99));
    EXPECT_THROW(q->FieldByName(QStringLiteral("NOPE")), OrvikError);
}

TEST_F(DatasetTest, CalculatedFieldsFollowEdits)
{
    q->AddCalculatedField(QStringLiteral("DOUBLED"), FieldKind::Integer);
    q->OnCalcFields = [](Dataset& d) {
        d.FieldByName(QStringLiteral("DOUBLED"))
            .SetValue(d.FieldByName(QStringLiteral("MAKERID")).AsInteger() * 2);
    };
    q->Open();
    q->Last();
    EXPECT_EQ(q->FieldByName(QStringLiteral("DOUBLED")).AsInteger(), 6);
    q->Edit();
    q->FieldByName(QStringLiteral("MAKERID")).SetValue(10);
    // Setting a field while editing reruns OnCalcFields at once: 10 × 2 = 20.
    EXPECT_EQ(q->FieldByName(QStringLiteral("DOUBLED")).AsInteger(), 20) << "recalculated while editing";
    q->Cancel();
    // Cancel restores MAKERID 3, and DOUBLED is computed again from it.
    EXPECT_EQ(q->FieldByName(QStringLiteral("DOUBLED")).AsInteger(), 6);
    EXPECT_THROW(q->FieldByName(QStringLiteral("MAKERID")).SetValue(1), OrvikError) << "not in edit state";
}

TEST_F(DatasetTest, PostEventsAndCachedUpdatesThroughTheUpdateHandler)
{
    q->CachedUpdates = true;
    QStringList log;
    q->BeforePost = [&](Dataset& d) {
        log << QStringLiteral("before %1").arg(d.FieldByName(QStringLiteral("MAKERTITLE")).AsString());
        if (d.FieldByName(QStringLiteral("MAKERTITLE")).AsString().isEmpty())
            throw OrvikError(QStringLiteral("пусто"));
    };
    q->AfterPost = [&](Dataset&) { log << QStringLiteral("after"); };
    q->OnUpdateRecord = [&](Dataset& d, UpdateKind kind) {
        log << QStringLiteral("write %1 %2 was %3")
                   .arg(int(kind))
                   .arg(d.FieldByName(QStringLiteral("MAKERTITLE")).AsString(),
                        d.FieldByName(QStringLiteral("MAKERTITLE")).OldValue().toString());
        return UpdateAction::Applied;
    };
    q->Open();
    q->Edit();
    q->FieldByName(QStringLiteral("MAKERTITLE")).Clear();
    // BeforePost throws on the cleared title, so AfterPost does not run and the log gains only
    // "before ".
    EXPECT_THROW(q->Post(), OrvikError);
    EXPECT_EQ(q->State(), DatasetState::Edit) << "a refused post keeps the edit";
    q->FieldByName(QStringLiteral("MAKERTITLE")).SetValue(QStringLiteral("Новый"));
    q->Post();
    EXPECT_TRUE(q->UpdatesPending());
    q->Next();
    // With CachedUpdates the deletion stays in the cache; nothing reaches OnUpdateRecord until
    // ApplyUpdates.
    q->Delete();
    EXPECT_EQ(q->RecordCount(), 2);
    q->ApplyUpdates();
    EXPECT_FALSE(q->UpdatesPending());
    // ApplyUpdates handed the deleted row (kind 2) to the handler before the edited one (kind 0),
    // and OldValue still gave the title from before the edit.
    EXPECT_EQ(log, (QStringList{"before ", "before Новый", "after", "write 2 Завод 2 was Завод 2",
                                "write 0 Новый was Завод 1"}));
}

TEST_F(DatasetTest, CancelUpdatesRestoresRows)
{
    q->CachedUpdates = true;
    q->Open();
    q->Edit();
    q->FieldByName(QStringLiteral("MAKERTITLE")).SetValue(QStringLiteral("x"));
    q->Post();
    q->Append();
    q->FieldByName(QStringLiteral("MAKERID")).SetValue(4);
    q->Post();
    EXPECT_EQ(q->RecordCount(), 4);
    // CancelUpdates drops both the posted edit and the appended record 4.
    q->CancelUpdates();
    EXPECT_EQ(q->RecordCount(), 3);
    q->First();
    EXPECT_EQ(q->FieldByName(QStringLiteral("MAKERTITLE")).AsString(), QStringLiteral("Завод 1"));
}

TEST_F(DatasetTest, ModelFollowsTheDataset)
{
    DatasetModel model(*q, {{QStringLiteral("MAKERTITLE"), QStringLiteral("Производитель")}});
    EXPECT_EQ(model.rowCount(), 0);
    q->Open();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Производитель"));
    // A getText set on the field definition after the model was built is used by data().
    q->FieldDefAt(q->FieldIndex(QStringLiteral("MAKERTITLE"))).getText = [](const QVariant& v) {
        return QStringLiteral("<%1>").arg(v.toString());
    };
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("<Завод 2>"));
    q->Close();
    EXPECT_EQ(model.rowCount(), 0);
}
