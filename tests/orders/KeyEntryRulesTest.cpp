// Typed characters, upper-casing and the title prefix index behind the order page's search.
#include "database/Dataset.h"
#include "orders/OrderKeyEntry.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace {

// One row of the classification table: a readable name for the test title, the character, and the
// kind ClassifyTypedChar must return for it.
struct CharCase {
    const char* name;
    char16_t c;
    TypedCharKind kind;
};

class TypedCharTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(TypedCharTest, KindFollowsTheCodePageSets)
{
    EXPECT_EQ(ClassifyTypedChar(QChar(GetParam().c)), GetParam().kind) << GetParam().name;
}

// The cases sit on both sides of each set boundary. Latin letters, the basic Cyrillic block with
// Ё/ё, blank, dot, slash, colon and @ search; digits form their own kind. Neighbours such as '[',
// '`', '{', other Cyrillic letters, accented Latin and control keys are Other.
INSTANTIATE_TEST_SUITE_P(
    Sets, TypedCharTest,
    ::testing::Values(
        CharCase{"blank", u' ', TypedCharKind::Search}, CharCase{"dot", u'.', TypedCharKind::Search},
        CharCase{"slash", u'/', TypedCharKind::Search}, CharCase{"colon", u':', TypedCharKind::Search},
        CharCase{"at", u'@', TypedCharKind::Search}, CharCase{"A", u'A', TypedCharKind::Search},
        CharCase{"z", u'z', TypedCharKind::Search}, CharCase{"Cyrillic A", u'\u0410', TypedCharKind::Search},
        CharCase{"Cyrillic ya", u'\u044F', TypedCharKind::Search},
        CharCase{"Yo", u'\u0401', TypedCharKind::Search}, CharCase{"yo", u'\u0451', TypedCharKind::Search},
        CharCase{"0", u'0', TypedCharKind::Digit}, CharCase{"9", u'9', TypedCharKind::Digit},
        // Outside the sets: they go on to the control unchanged.
        CharCase{"left bracket", u'[', TypedCharKind::Other},
        CharCase{"underscore", u'_', TypedCharKind::Other}, CharCase{"backquote", u'`', TypedCharKind::Other},
        CharCase{"brace", u'{', TypedCharKind::Other}, CharCase{"tilde", u'~', TypedCharKind::Other},
        CharCase{"Ukrainian Ye", u'\u0404', TypedCharKind::Other},
        CharCase{"Ukrainian i", u'\u0456', TypedCharKind::Other},
        CharCase{"e acute", u'\u00E9', TypedCharKind::Other},
        CharCase{"backspace", u'\b', TypedCharKind::Other}, CharCase{"return", u'\r', TypedCharKind::Other},
        CharCase{"delete", u'\x7F', TypedCharKind::Other}),
    [](const ::testing::TestParamInfo<CharCase>& info) {
        // Test names may hold only letters, digits and underscores, so "Cyrillic ya" becomes
        // "Cyrillic_ya".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(SearchUpperTest, CyrillicAndLatinIncludingYo)
{
    EXPECT_EQ(SearchUpper(QStringLiteral("ёлка анальгин abc .,")), QStringLiteral("ЁЛКА АНАЛЬГИН ABC .,"));
    EXPECT_EQ(SearchUpper(QStringLiteral("Ёж")), QStringLiteral("ЁЖ"));
    EXPECT_EQ(SearchUpper(QString()), QString());
    // Letter by letter the same as the platform's upper case (letters whose upper case is two
    // letters, such as ß, stay single: both sides of a comparison go through the same function).
    for (char16_t c = 0x20; c < 0x500; ++c) {
        const QString one(QChar{c});
        const QString platform = one.toUpper();
        if (platform.size() == 1) {
            EXPECT_EQ(SearchUpper(one), platform) << int(c);
        }
    }
}

// A dataset with one text column, filled in memory.
class Titles : public Dataset {
public:
    // Replaces the whole dataset with one TITLE text row per title, kept in the order given; the
    // index must pick up each such reload.
    void load(const QStringList& titles)
    {
        FieldDef def;
        def.name = QStringLiteral("TITLE");
        def.kind = FieldKind::Text;
        QList<QVariantList> rows;
        for (const QString& t : titles) rows << QVariantList{t};
        setData({def}, rows);
    }
    // Empties the rows; the reopen test expects every lookup to give -1 afterwards.
    void close() { clearData(); }
};

// Reference answer: the first row in dataset order whose upper-cased title starts with the
// upper-cased text. Empty text finds nothing, the same rule the index keeps. QString::toUpper
// agrees with SearchUpper on the random test's letters.
int bruteForce(const QStringList& titles, const QString& text)
{
    if (text.isEmpty()) return -1;
    for (int i = 0; i < titles.size(); ++i)
        if (titles[i].toUpper().startsWith(text.toUpper())) return i;
    return -1;
}

TEST(TitlePrefixIndexTest, FirstRowInDatasetOrderWithoutRegardToCase)
{
    // The rows are in the query's order, which is not the order of the upper-cased titles.
    Titles ds;
    // Worked: "А" gives row 0 even though АНАЛ… sorts before АСПИРИН. "АН" gives row 1,
    // "Аналгетик", the first row in dataset order. "АНАЛЬГИН ТАБЛ." matches rows 2 and 5
    // regardless of case, and row 2 wins. The empty title in row 7 matches no non-empty prefix.
    ds.load({QStringLiteral("АСПИРИН табл."), QStringLiteral("Аналгетик"), QStringLiteral("АНАЛЬГИН табл."),
             QStringLiteral("анальгин р-р"), QStringLiteral("ёлка"), QStringLiteral("АНАЛЬГИН Табл."),
             QStringLiteral("B12"), QStringLiteral("")});
    TitlePrefixIndex index(ds);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("А")), 0);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("АН")), 1);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("АНАЛЬ")), 2);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("анальгин р")), 3);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("АНАЛЬГИН ТАБЛ.")), 2);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("Ё")), 4);
    // A lower-case prefix finds the upper-case "B12".
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("b1")), 6);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("АНАЛЬГИЗ")), -1);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("Я")), -1);
    EXPECT_EQ(index.FirstRowStartingWith(QString()), -1);
}

TEST(TitlePrefixIndexTest, FollowsReopenAndClose)
{
    Titles ds;
    ds.load({QStringLiteral("ВАЛИДОЛ"), QStringLiteral("АСПИРИН")});
    // The index is built once; the reload below must show up in its answers without building it
    // again.
    TitlePrefixIndex index(ds);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("А")), 1);
    ds.load({QStringLiteral("АНАЛЬГИН"), QStringLiteral("ВАЛИДОЛ")});
    // After the reload "А" moves from row 1 to row 0.
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("А")), 0);
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("В")), 1);
    ds.close();
    EXPECT_EQ(index.FirstRowStartingWith(QStringLiteral("В")), -1);
}

TEST(TitlePrefixIndexTest, AgreesWithAPlainScanOnRandomTitles)
{
    // Few letters of both cases, so that prefixes are shared and the orders disagree; every other
    // round the titles come nearly sorted.
    const QString letters = QStringLiteral("аАбБёЁ .");
    // A fixed seed, so a failing round repeats the same way.
    QRandomGenerator rng(42);
    for (int round = 0; round < 20; ++round) {
        QStringList titles;
        // Between 1 and 300 titles per round, each 0 to 6 letters long, so empty titles occur.
        const int n = 1 + rng.bounded(300);
        for (int i = 0; i < n; ++i) {
            QString t;
            for (int k = rng.bounded(7); k > 0; --k) t += letters.at(rng.bounded(letters.size()));
            titles << t;
        }
        if (round % 2 == 1) {
            // As the price list comes: nearly in this index's order, with a few rows out of it.
            std::stable_sort(titles.begin(), titles.end(),
                             [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
            // Up to three random moves break the sorted order in a few places.
            for (int k = rng.bounded(4); k > 0; --k) titles.move(rng.bounded(n), rng.bounded(n));
        }
        Titles ds;
        ds.load(titles);
        TitlePrefixIndex index(ds);
        for (int probe = 0; probe < 200; ++probe) {
            QString p;
            // Probes are 1 to 4 letters long, never empty.
            for (int k = 1 + rng.bounded(4); k > 0; --k) p += letters.at(rng.bounded(letters.size()));
            // ASSERT ends the test at the first disagreement and prints the probe.
            ASSERT_EQ(index.FirstRowStartingWith(p), bruteForce(titles, p)) << p.toStdString();
        }
    }
}

TEST(PriceFilterTest, ItemsInTheBoxOrder)
{
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("Все препараты")), PriceFilter::All);
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("НДС 10%")), PriceFilter::Nds10);
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("НДС 18%")), PriceFilter::Nds18);
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("НДС 0%")), PriceFilter::Nds0);
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("Жизненно важные ЛС")), PriceFilter::LifeDrug);
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("ЛС с ограниченным сроком годности")),
              PriceFilter::LimitLife);
    // Any text not in the box falls back to All.
    EXPECT_EQ(PriceFilterFromText(QStringLiteral("что-то ещё")), PriceFilter::All);
}

TEST(DrugSearchPatternTest, FragmentAnywhereWildcardsKept)
{
    // The fragment is wrapped in % and nothing inside it is changed. The quote and wildcards pass
    // as they are, because the query binds the pattern as a parameter, as the drug search test
    // checks.
    EXPECT_EQ(DrugSearchPattern(QStringLiteral("аль")), QStringLiteral("%аль%"));
    EXPECT_EQ(DrugSearchPattern(QStringLiteral("a_b%c'")), QStringLiteral("%a_b%c'%"));
}

}  // namespace
