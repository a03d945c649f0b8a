/*
 * Fills a database with a synthetic price list: drugs, dosage forms and makers first, then price
 * rows that pick one of each at random, then the settings row, all in one transaction committed
 * once at the end. A QRandomGenerator seeded from the options means the same seed and options give
 * the same catalogue. Percentile picks a rounded-rank value from the sorted samples.
 */
#include "BenchCatalogue.h"

#include "database/fb/FbStatement.h"

#include <QDate>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>

namespace {

const char* const kSyllables[] = {"АН", "ТА", "РО",  "МЕ", "ЛИ",  "КС", "ВА", "ДО", "ФЕ", "НИ",
                                  "ЗО", "ЦИ", "ПРО", "ГЕ", "БРО", "ЮС", "Ё",  "ми", "ль"};
// word() draws only from indexes below its `syllables` argument, so with mixedCaseTitles off only
// these first sixteen entries appear.
const int kUpperSyllables = 16;  // the first ones; the rest only with mixed-case titles
const char* const kForms[] = {"табл. %1мг №%2", "капс. %1мг №%2", "р-р д/ин. %1мл №%2", "сироп %1мл фл. №%2",
                              "мазь %1г туба №%2"};

// Concatenates `parts` syllables, each drawn uniformly from the first `syllables` entries of
// kSyllables.
QString word(QRandomGenerator& rng, int parts, int syllables)
{
    QString w;
    for (int i = 0; i < parts; ++i) w += QString::fromUtf8(kSyllables[rng.bounded(syllables)]);
    return w;
}

}  // namespace

void FillBenchCatalogue(const fb::ConnectParams& params, int positions, const BenchCatalogueOptions& options)
{
    QRandomGenerator rng(options.seed);
    const int syllables = options.mixedCaseTitles ? int(std::size(kSyllables)) : kUpperSyllables;
    // For example, 30000 positions give 12000 drugs, 15000 forms and 2000 makers; std::max keeps
    // each count at least 1, since a single position would otherwise give zero forms and makers to
    // draw ids from.
    const int drugs = std::max(1, positions * 2 / 5), forms = std::max(1, positions / 2),
              makers = std::max(1, positions / 15);
    fb::Database db(params);
    db.Open();
    fb::Transaction tr(db);
    {
        fb::Statement s(
            tr, QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:ID, :T, :L)"));
        for (int i = 1; i <= drugs; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            // Titles run to 3, 4 or 5 syllables by i % 3 and end with the id, so every title is
            // distinct even when the syllables repeat.
            s.SetParam(QStringLiteral("T"),
                       word(rng, 3 + i % 3, syllables) + QStringLiteral(" ") + QString::number(i));
            s.SetParam(QStringLiteral("L"), options.lifeDrugs && i % 7 == 0 ? 1 : 0);
            s.Execute();
        }
    }
    {
        fb::Statement s(tr,
                        QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:ID, :T)"));
        for (int i = 1; i <= forms; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            // The form text cycles through the five templates by i % 5, with the first number in
            // 1..500 and the second in 1..60.
            s.SetParam(QStringLiteral("T"),
                       QString::fromUtf8(kForms[i % 5]).arg(i % 500 + 1).arg(i % 60 + 1));
            s.Execute();
        }
    }
    {
        fb::Statement s(tr, QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:ID, :T)"));
        for (int i = 1; i <= makers; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            s.SetParam(QStringLiteral("T"),
                       word(rng, 2, syllables) + QStringLiteral(" ФАРМ ") + QString::number(i));
            s.Execute();
        }
    }
    {
        fb::Statement s(
            tr, QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, "
                               "REMSTOCK, REMEXTRA, OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, "
                               "MARGINPERCENT) VALUES (:D, :F, :M, :P, :N, :R, :E, :O, :L, '10', :V, 10)"));
        // Ids are drawn with replacement, so one drug, form or maker can appear in many price rows
        // and some in none.
        for (int i = 0; i < positions; ++i) {
            s.SetParam(QStringLiteral("D"), 1 + rng.bounded(drugs));
            s.SetParam(QStringLiteral("F"), 1 + rng.bounded(forms));
            s.SetParam(QStringLiteral("M"), 1 + rng.bounded(makers));
            // bounded(200000) gives 0..199999, so prices run from 1.00 to 2000.99 in steps of
            // 0.01.
            s.SetParam(QStringLiteral("P"), 1.0 + rng.bounded(200000) / 100.0);
            s.SetParam(QStringLiteral("N"), (i % 3) == 0 ? 18 : (i % 3) == 1 ? 10 : 0);
            s.SetParam(QStringLiteral("R"), options.minStock + rng.bounded(500));
            s.SetParam(QStringLiteral("E"), rng.bounded(100));
            s.SetParam(QStringLiteral("O"), QDate(2027, 1, 1).addDays(rng.bounded(900)));
            s.SetParam(QStringLiteral("L"), i % 20 == 0 ? 1 : 0);
            // This flag marks every seventh price row whatever options.lifeDrugs says; that option
            // only affects TBLDRUGS.
            s.SetParam(QStringLiteral("V"), i % 7 == 0 ? 1 : 0);
            s.Execute();
        }
    }
    {
        fb::Statement s(tr,
                        QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = 739000, LASTUPDATETIME = 0, "
                                       "CUSTOMERDISCOUNT = :DISCOUNT"));
        s.SetParam(QStringLiteral("DISCOUNT"), options.customerDiscount);
        s.Execute();
    }
    tr.Commit();
    db.Close();
}

// The samples are taken by value, so sorting leaves the caller's vector alone. The index rounds p
// * (n - 1): with 3 samples and p 0.5 it is 1, the middle; with 4 samples it is 2.
double Percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1,
                            static_cast<size_t>(p * static_cast<double>(samples.size() - 1) + 0.5))];
}
