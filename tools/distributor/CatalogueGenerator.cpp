/*
 * Builds a seeded price catalogue and writes it out as a distributor server tree. buildCatalogue
 * draws titles from a "names" stream and positions from a separate "prices" stream, both mixed
 * from one seed, so equal options give an equal catalogue. personalVariant and dailyVariant copy a
 * catalogue and change prices or records. The text and price.dat builders turn it into archive
 * members. generateTree writes the common archive, the per-customer folders, the customer and
 * access-code lists, the update descriptor and the published update files, and throws
 * std::runtime_error when a file cannot be read or written.
 */
#include "CatalogueGenerator.h"

#include "AccessCodeEncoder.h"
#include "CatalogueNames.h"
#include "Random.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace distributor {

namespace {

// Rounds to hundredths: 7.126 becomes 712.6, std::round gives 713, and the result is 7.13.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// A price between 15 and 3500 roubles, more cheap positions than dear ones.
double randomPrice(Random& rng, bool lifeDrug)
{
    // A log-uniform draw: an equal share of prices falls in each ratio band, so 15..150 gets as
    // many as 150..1500. With unit() at 0.5 and a non-vital drug the price is sqrt(15 × 3500),
    // about 229.13.
    const double lo = std::log(15.0), hi = std::log(lifeDrug ? 1200.0 : 3500.0);
    return round2(std::exp(lo + (hi - lo) * rng.unit()));
}

// Vital drugs always get 10. For other drugs, p below 0.60 gives 10, 0.60..0.95 gives 18, and the
// last 5 % gives 0.
int randomVat(Random& rng, bool lifeDrug)
{
    if (lifeDrug) return 10;
    const double p = rng.unit();
    return p < 0.60 ? 10 : (p < 0.95 ? 18 : 0);
}

// Reads DrugOCostR and NDS, so the caller must set both before calling this.
void fillCosts(Random& rng, PriceRecord& r, bool lifeDrug)
{
    r.NoCostInfo = rng.chance(0.08) ? 1 : 0;
    const double markup = 5.0 + rng.below(2001) / 100.0;  // 5..25 percent
    r.MarkupPercent = toCurrency(markup);
    // Removes VAT and then markup from the price: 118 at 18 % VAT and an 18 % markup gives 118 /
    // 1.18 = 100, then 100 / 1.18 = 84.75.
    const double makerCost = round2(r.DrugOCostR / (1.0 + r.NDS / 100.0) / (1.0 + markup / 100.0));
    r.MakerCost = toCurrency(makerCost);
    // A cap that binds for customers with small discounts on some vital drugs; elsewhere a
    // cap well above the price, since the client always applies the field.
    const bool binding = lifeDrug && rng.chance(0.3);
    r.CostCapR = toCurrency(round2(r.DrugOCostR * (binding ? 0.93 : 1.25)));
    if (lifeDrug) {
        // The registry price is 5 % above the maker cost. CurrencyID is 1 for 80 % of vital
        // positions and 2 or 3 for 10 % each. ReestrCost is that price divided by 1, 90 or 100, so
        // 900 with CurrencyID 2 gives 10.00.
        const double registry = round2(makerCost * 1.05);
        r.ReestrCostR = toCurrency(registry);
        const double p = rng.unit();
        r.CurrencyID = p < 0.8 ? 1 : (p < 0.9 ? 2 : 3);
        const double rate = r.CurrencyID == 1 ? 1.0 : (r.CurrencyID == 2 ? 90.0 : 100.0);
        r.ReestrCost = toCurrency(round2(registry / rate));
    }
}

// The random draws happen in a fixed order, so reordering or adding a draw here changes every
// later record produced from the same seed. The zero-based indices become IDs that match the rows
// of drugs.txt, outforms.txt and makers.txt.
PriceRecord basePosition(Random& rng, const CatalogueOptions& o, int drug, int form, int maker, bool lifeDrug,
                         std::int32_t goodsId)
{
    PriceRecord r;
    r.DrugID = kFirstDrugId + drug;
    r.OutFormID = 1 + form;
    r.MakerID = 1 + maker;
    r.DrugOCostR = randomPrice(rng, lifeDrug);
    // A stock of zero 15 % of the time. Otherwise 80 % of stocks stay at or below 120 and the rest
    // range up to 2000.
    r.RemStock = rng.chance(0.15) ? 0 : rng.between(1, rng.chance(0.8) ? 120 : 2000);
    r.RemExtra = rng.chance(0.5) ? 0 : rng.between(1, 300);
    const double today = delphiDate(o.date.year(), o.date.month(), o.date.day());
    // Expiry lies 180..1100 days after the catalogue date. Half the positions have a single expiry
    // date, and the rest a range up to 400 days long.
    r.OutDateMin = today + rng.between(180, 1100);
    r.OutDateMax = rng.chance(0.5) ? r.OutDateMin : r.OutDateMin + rng.between(1, 400);
    r.Pack = makePack(rng);
    r.NDS = randomVat(rng, lifeDrug);
    r.IsLimitLife = 0;
    r.GoodsID = goodsId;
    r.IsLifeDrug = lifeDrug ? 1 : 0;
    // Runs last because fillCosts reads the price and the VAT set above.
    fillCosts(rng, r, lifeDrug);
    return r;
}

// The same position with a near expiry date, offered cheaper and in small numbers; the
// client keeps such rows apart per earliest expiry date.
PriceRecord shortLifeCopy(Random& rng, const CatalogueOptions& o, const PriceRecord& base,
                          std::int32_t goodsId)
{
    // Keeps the base's drug, form, maker, VAT, MakerCost and registry fields. Only the expiry,
    // price, stock, GoodsID and cap change.
    PriceRecord r = base;
    const double today = delphiDate(o.date.year(), o.date.month(), o.date.day());
    r.IsLimitLife = 1;
    r.OutDateMin = today + rng.between(20, 150);
    r.OutDateMax = r.OutDateMin;
    // below(26) gives 0..25, so the price is 60 % to 85 % of the base price.
    r.DrugOCostR = round2(base.DrugOCostR * (0.6 + rng.below(26) / 100.0));
    r.RemStock = rng.between(1, 30);
    r.RemExtra = 0;
    r.GoodsID = goodsId;
    // The cap is recomputed at 1.25 times the new price, so it never binds on a short-life row.
    r.CostCapR = toCurrency(round2(r.DrugOCostR * 1.25));
    return r;
}

// Every row, the last one included, ends with CR LF. The whole text is encoded once.
QByteArray lines(const QStringList& rows)
{
    QString text;
    for (const QString& row : rows) text += row + QStringLiteral("\r\n");
    return toCp1251(text);
}

QString xmlEscaped(const QString& s)
{
    QString out = s.toHtmlEscaped();  // & < > "
    // Apostrophes are escaped too, so a value is safe to place inside a quoted attribute whichever
    // quote character is used.
    return out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first. The file is truncated, and a failed open or a short write
    // throws.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

}  // namespace

QByteArray toCp1251(const QString& text)
{
    QStringEncoder enc("windows-1251");
    return enc.encode(text);
}

// For 1000 positions this gives 400 drugs, 500 forms and 66 makers. For 0 or a negative count, n
// is 1 and every derived count is clamped to 1. Counts already positive are kept.
CatalogueOptions resolvedCounts(CatalogueOptions o)
{
    const int n = std::max(1, o.positions);
    if (o.drugs < 1) o.drugs = std::max(1, n * 2 / 5);
    if (o.forms < 1) o.forms = std::max(1, n / 2);
    if (o.makers < 1) o.makers = std::max(1, n / 15);
    return o;
}

Catalogue buildCatalogue(const CatalogueOptions& options)
{
    const CatalogueOptions o = resolvedCounts(options);
    Catalogue c;
    Random names(mixSeed(o.seed, "names"));
    c.drugTitles = makeDrugTitles(names, o.drugs);
    c.formTitles = makeFormTitles(names, o.forms);
    c.makerTitles = makeMakerTitles(names, o.makers);
    c.lifeDrug.resize(static_cast<size_t>(o.drugs));
    // The vital flags come from the names stream after the titles, so they depend only on the seed
    // and the counts.
    for (int i = 0; i < o.drugs; ++i) c.lifeDrug[static_cast<size_t>(i)] = names.chance(0.15);

    Random rng(mixSeed(o.seed, "prices"));
    std::unordered_set<std::uint64_t> used;
    used.reserve(static_cast<size_t>(o.positions) * 2);
    c.records.reserve(static_cast<size_t>(std::max(0, o.positions)));
    int baseCount = 0;
    for (int i = 0; i < o.positions; ++i) {
        // GoodsIDs run 500000 + i, one for each record in order.
        const std::int32_t goodsId = 500000 + i;
        // After the first record, about 3 % of records are short-life copies of a random earlier
        // record. They use up no drug/form/maker combination.
        if (!c.records.empty() && rng.chance(0.03)) {
            c.records.push_back(shortLifeCopy(
                rng, o,
                c.records[static_cast<size_t>(rng.below(static_cast<std::uint32_t>(c.records.size())))],
                goodsId));
            continue;
        }
        // Every drug gets a position first; then drug, form and maker are drawn freely,
        // each combination at most once.
        bool placed = false;
        for (int attempt = 0; attempt < 50 && !placed; ++attempt) {
            // On the first attempt, while baseCount < drugs, the drug is baseCount itself. Retries
            // draw the drug at random.
            const int drug =
                baseCount < o.drugs && attempt == 0 ? baseCount : static_cast<int>(rng.below(o.drugs));
            const int form = static_cast<int>(rng.below(o.forms));
            const int maker = static_cast<int>(rng.below(o.makers));
            // Packs the three indices into 21-bit fields: drug 3, form 5, maker 7 becomes (3 <<
            // 42) | (5 << 21) | 7. Keys stay distinct while every index is below 2^21.
            const std::uint64_t key = (static_cast<std::uint64_t>(drug) << 42) |
                                      (static_cast<std::uint64_t>(form) << 21) |
                                      static_cast<std::uint64_t>(maker);
            // insert reports false for a combination already used, and the loop then tries again,
            // up to 50 times.
            if (!used.insert(key).second) continue;
            c.records.push_back(
                basePosition(rng, o, drug, form, maker, c.lifeDrug[static_cast<size_t>(drug)], goodsId));
            ++baseCount;
            placed = true;
        }
        if (!placed) {
            // A tiny catalogue has run out of combinations: offer another short-life lot.
            const size_t from =
                c.records.empty() ? 0 : rng.below(static_cast<std::uint32_t>(c.records.size()));
            if (c.records.empty())
                c.records.push_back(basePosition(rng, o, 0, 0, 0, c.lifeDrug[0], goodsId));
            else
                c.records.push_back(shortLifeCopy(rng, o, c.records[from], goodsId));
        }
    }
    return c;
}

// Mixing the seed with the key's UTF-8 bytes gives each customer its own factors, and the same
// ones on every run. Each record gets a factor of 0.90..0.99 in steps of 0.01. Price and cap scale
// together, and the other cost fields stay unchanged.
Catalogue personalVariant(const Catalogue& base, const QString& key, std::uint64_t seed)
{
    Catalogue c = base;
    Random rng(mixSeed(seed, key.toUtf8().constData()));
    for (PriceRecord& r : c.records) {
        const double factor = 0.90 + rng.below(10) / 100.0;
        r.DrugOCostR = round2(r.DrugOCostR * factor);
        r.CostCapR = toCurrency(round2(fromCurrency(r.CostCapR) * factor));
    }
    return c;
}

Catalogue dailyVariant(const Catalogue& base)
{
    // Of every 100 records: one gone (the 37th), one new beside the 71st (its drug and form with
    // another maker, so the new positions lie all through the alphabet), ten at another price.
    Catalogue c = base;
    c.records.clear();
    c.records.reserve(base.records.size() + base.records.size() / 100);
    const int makers = int(base.makerTitles.size());
    for (size_t i = 0; i < base.records.size(); ++i) {
        PriceRecord r = base.records[i];
        // Index 37 of each hundred is dropped. It never coincides with the repriced indices, which
        // all end in 4.
        if (i % 100 == 37) continue;
        if (i % 10 == 4) {
            // Indices 4, 24, 44 … rise by 7 %. Indices 14, 34, 54 … fall by 5 %.
            const double factor = i % 20 == 4 ? 1.07 : 0.95;
            r.DrugOCostR = round2(r.DrugOCostR * factor);
            r.CostCapR = toCurrency(round2(fromCurrency(r.CostCapR) * factor));
        }
        c.records.push_back(r);
        if (i % 100 == 71) {
            PriceRecord fresh = base.records[i];
            // Moves the maker half-way round the list plus one: with 66 makers, MakerID 10 becomes
            // (9 + 33 + 1) % 66 + 1 = 44. With a single maker the new row keeps the same maker.
            fresh.MakerID = 1 + (fresh.MakerID - 1 + makers / 2 + 1) % makers;
            fresh.IsLimitLife = 0;
            // The offset keeps these GoodsIDs clear of the 500000 + i range of the base records.
            fresh.GoodsID += 5000000;
            c.records.push_back(fresh);
        }
    }
    return c;
}

QByteArray drugsTxt(const Catalogue& c)
{
    QStringList rows;
    rows.reserve(c.drugTitles.size());
    // Each row is "id;vital flag;title", so the first is "1001;0;…" or "1001;1;…". lifeDrug must
    // be at least as long as drugTitles.
    for (qsizetype i = 0; i < c.drugTitles.size(); ++i)
        rows << QStringLiteral("%1;%2;%3")
                    .arg(kFirstDrugId + i)
                    .arg(c.lifeDrug[static_cast<size_t>(i)] ? 1 : 0)
                    .arg(c.drugTitles[i]);
    return lines(rows);
}

QByteArray outformsTxt(const Catalogue& c)
{
    QStringList rows;
    rows.reserve(c.formTitles.size());
    for (qsizetype i = 0; i < c.formTitles.size(); ++i)
        rows << QStringLiteral("%1;%2").arg(i + 1).arg(c.formTitles[i]);
    return lines(rows);
}

QByteArray makersTxt(const Catalogue& c)
{
    QStringList rows;
    rows.reserve(c.makerTitles.size());
    for (qsizetype i = 0; i < c.makerTitles.size(); ++i)
        rows << QStringLiteral("%1;%2").arg(i + 1).arg(c.makerTitles[i]);
    return lines(rows);
}

QByteArray priceDat(const Catalogue& c, int version)
{
    QByteArray out;
    // Reserves priceRecordSize(version) bytes per record. appendPriceRecord then appends each
    // record in catalogue order.
    out.reserve(static_cast<qsizetype>(c.records.size()) * priceRecordSize(version));
    for (const PriceRecord& r : c.records) appendPriceRecord(out, r, version);
    return out;
}

// Members go in a fixed order: the three title files, info.dat when requested, and price.dat last.
std::vector<ZipMember> data2Members(const Catalogue& c, int version, bool withInfo)
{
    std::vector<ZipMember> m;
    m.push_back({QStringLiteral("drugs.txt"), drugsTxt(c)});
    m.push_back({QStringLiteral("outforms.txt"), outformsTxt(c)});
    m.push_back({QStringLiteral("makers.txt"), makersTxt(c)});
    if (withInfo) m.push_back({QStringLiteral("info.dat"), infoDatForVersion(version)});
    m.push_back({QStringLiteral("price.dat"), priceDat(c, version)});
    return m;
}

QString normalisedDiscount(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Rejects text that fails to parse, empty text, NaN or infinity, negatives, and values of 100
    // or more.
    if (!ok || t.isEmpty() || !std::isfinite(v) || v < 0 || v >= 100) return {};
    // Four decimals at most, trailing zeros dropped, comma as the separator.
    QString s = QString::number(std::round(v * 10000.0) / 10000.0, 'f', 4);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    // " 7,50 " becomes 7.5, then "7.5000", then "7.5", and is returned as "7,5". "12" becomes
    // "12.0000", then "12.", then "12".
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

QByteArray customerConfig(const CustomerSpec& customer)
{
    // The discount is written exactly as given; it is not passed through normalisedDiscount here.
    return toCp1251(QStringLiteral("%1\r\n%2\r\n%3\r\n")
                        .arg(customer.personal ? 1 : 0)
                        .arg(customer.discount)
                        .arg(customer.margin));
}

// The name a published file has on the server and in the client's In/, which is one flat
// folder: a file of a subfolder ("lib\\libfoo.so") carries its folder in the name
// ("lib_libfoo.so"), so equal names in two folders stay apart.
QString publishedPackage(const UpdateFileSpec& f, bool zipPackages)
{
    QString name = f.fileName;
    if (!f.path.isEmpty()) {
        QString folder = f.path;
        folder.replace(QLatin1Char('\\'), QLatin1Char('_'));
        name = folder + name;
    }
    return zipPackages ? name + QStringLiteral(".zip") : name;
}

QByteArray updateDescriptorXml(const QString& date, const QString& time, const QString& url,
                               const std::vector<UpdateFileSpec>& files, bool zipPackages)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n");
    xml += QStringLiteral("<UpdateInfo UpdateURL=\"%1\">\r\n").arg(xmlEscaped(url));
    xml += QStringLiteral("  <LastUpdated Date=\"%1\" Time=\"%2\"/>\r\n")
               .arg(xmlEscaped(date), xmlEscaped(time));
    xml += QStringLiteral("  <Files>\r\n");
    for (const UpdateFileSpec& f : files) {
        QString digest = f.digest;
        QString packName = f.packName;
        // An entry with a source is opened and hashed even when a digest is given, so a missing
        // source throws. A given digest still wins, and the hash is used only when the digest is
        // empty. The MD5 is written as lowercase hex.
        if (!f.source.isEmpty()) {
            QFile src(f.source);
            if (!src.open(QIODevice::ReadOnly))
                throw std::runtime_error(("cannot read " + f.source).toStdString());
            QCryptographicHash md5(QCryptographicHash::Md5);
            md5.addData(&src);
            if (digest.isEmpty()) digest = QString::fromLatin1(md5.result().toHex());
            const QString published = publishedPackage(f, zipPackages);
            // PackName is replaced only when the published name differs from FileName, that is,
            // for a file in a subfolder or a zipped package. Otherwise the given packName stays.
            if (published != f.fileName) packName = published;
        }
        xml += QStringLiteral("    <File FileName=\"%1\" Path=\"%2\" MD5HASH=\"%3\" PackName=\"%4\"/>\r\n")
                   .arg(xmlEscaped(f.fileName), xmlEscaped(f.path), xmlEscaped(digest), xmlEscaped(packName));
    }
    xml += QStringLiteral("  </Files>\r\n</UpdateInfo>\r\n");
    return toCp1251(xml);
}

void generateTree(const GeneratorOptions& options)
{
    // An absolute root with a trailing slash, so every path below is plain concatenation.
    const QString root = QDir(options.outDir).absolutePath() + QLatin1Char('/');
    const QString common = root + QStringLiteral("ORVIK/DATA/COMMON/");
    QDir().mkpath(common);

    const Catalogue catalogue = buildCatalogue(options.catalogue);
    writeZip(common + QStringLiteral("data2.zip"), data2Members(catalogue, options.layout, options.withInfo));

    QByteArray customers, codes;
    for (const CustomerSpec& c : options.customers) {
        const QString folder = root + QStringLiteral("ORVIK/DATA/") + c.httpId + QLatin1Char('/');
        QDir().mkpath(folder);
        writeFile(folder + c.httpId + QStringLiteral(".cfg"), customerConfig(c));
        // Every customer gets a .cfg file, but only personal customers get their own archive,
        // priced by personalVariant from the shared catalogue.
        if (c.personal)
            writeZip(folder + QStringLiteral("data2.zip"),
                     data2Members(personalVariant(catalogue, c.httpId, options.catalogue.seed),
                                  options.layout, options.withInfo));
        customers += (c.httpId + QLatin1Char(':') + c.password + QLatin1Char('\n')).toUtf8();
        // customers.txt lists every customer. access-codes.txt lists only those encodeAccessCode
        // accepts, so an id that is not four digits, or a password that is not eight allowed
        // characters, is left out without an error.
        if (const auto code = encodeAccessCode(c.httpId, c.password))
            codes += (c.httpId + QLatin1Char(' ') + *code + QLatin1Char('\n')).toUtf8();
    }
    writeFile(root + QStringLiteral("customers.txt"), customers);
    writeFile(root + QStringLiteral("access-codes.txt"), codes);

    // Without files to publish the descriptor carries the stamp of a client that was never
    // updated (the zero date): such a client finds nothing to do, as it should against a
    // server that published nothing.
    QString date = options.updateDate;
    // An explicit updateDate always wins. Otherwise the zero-date stamp is used with no files to
    // publish, and the catalogue date with files.
    if (date.isEmpty())
        date = options.updateFiles.empty() ? QStringLiteral("30.12.1899")
                                           : options.catalogue.date.toString(QStringLiteral("dd.MM.yyyy"));
    const QByteArray xml = updateDescriptorXml(date, options.updateTime, options.updateUrl,
                                               options.updateFiles, options.updateZip);
    writeZip(common + QStringLiteral("UpdateInfo2.zip"), {{QStringLiteral("UpdateInfo2.xml"), xml}});
    for (const UpdateFileSpec& f : options.updateFiles) {
        // The source is read again here. Its folder is updateUrl under the root, so updateUrl acts
        // as a relative path ending in a slash.
        if (f.source.isEmpty()) continue;  // listed only
        QFile src(f.source);
        if (!src.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + f.source).toStdString());
        QDir().mkpath(root + options.updateUrl);
        const QString published = root + options.updateUrl + publishedPackage(f, options.updateZip);
        // A zipped package holds a single member named by the bare FileName, while the package's
        // own name carries the folder prefix.
        if (options.updateZip)
            writeZip(published, {{f.fileName, src.readAll()}});
        else
            writeFile(published, src.readAll());
    }
}

}  // namespace distributor
