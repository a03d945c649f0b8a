#pragma once

// The catalogue generator: a deterministic distributor server tree with the common
// price-list archive, per-customer configuration files and archives, the customer list
// and the update descriptor. Also usable piece by piece (buildCatalogue, data2Members) by
// tests and benchmarks that only need a price-list archive.

#include "PriceWriter.h"
#include "ZipWriter.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace distributor {

struct CatalogueOptions {
    int positions = 1000;  // records of price.dat, short-life duplicates included
    int drugs = -1;        // -1: derived from positions
    int forms = -1;
    int makers = -1;
    std::uint64_t seed = 1;
    QDate date = QDate(2026, 12, 1);  // "today" of the catalogue; expiry dates follow from it
};

struct Catalogue {
    QStringList drugTitles;      // DrugID = kFirstDrugId + index
    std::vector<bool> lifeDrug;  // per drug
    QStringList formTitles;      // OutFormID = 1 + index
    QStringList makerTitles;     // MakerID = 1 + index
    std::vector<PriceRecord> records;
};

constexpr int kFirstDrugId = 1001;

// Resolves the -1 counts: drugs = max(1, N*2/5), forms = max(1, N/2), makers = max(1, N/15).
CatalogueOptions resolvedCounts(CatalogueOptions options);
Catalogue buildCatalogue(const CatalogueOptions& options);
// The same positions at another price level (a personal price list), varied by `key`.
Catalogue personalVariant(const Catalogue& base, const QString& key, std::uint64_t seed);
// The next day's list: 1 % of the records gone, 1 % new positions spread through the alphabet
// (a listed drug and form from another maker), 10 % at another price.
Catalogue dailyVariant(const Catalogue& base);

// Member texts: cp1251, one record a line, CR LF.
QByteArray drugsTxt(const Catalogue& c);
QByteArray outformsTxt(const Catalogue& c);
QByteArray makersTxt(const Catalogue& c);
QByteArray priceDat(const Catalogue& c, int version);
// drugs.txt, outforms.txt, makers.txt, info.dat (unless withInfo is false), price.dat.
std::vector<ZipMember> data2Members(const Catalogue& c, int version, bool withInfo = true);

QByteArray toCp1251(const QString& text);

struct CustomerSpec {
    QString httpId;
    QString password;
    bool personal = false;
    QString discount = QStringLiteral("0");  // as written to the .cfg: comma as decimal separator
    int margin = 0;
};

struct UpdateFileSpec {
    QString source;    // local file to publish; empty: an entry listed as given, nothing published
    QString fileName;  // FileName of the entry
    QString path;      // Path of the entry ("" or ending with a backslash)
    QString digest;    // MD5HASH to list instead of the file's own (a wrong digest)
    QString packName;  // PackName of an entry listed as given
};

struct GeneratorOptions {
    QString outDir;
    int layout = 23;
    bool withInfo = true;
    CatalogueOptions catalogue;
    std::vector<CustomerSpec> customers;
    QString updateDate;  // dd.MM.yyyy; empty: the catalogue date, or 30.12.1899 without files
    QString updateTime = QStringLiteral("00:00:00");
    QString updateUrl = QStringLiteral("ORVIK/DATA/COMMON/UPDATE/");
    std::vector<UpdateFileSpec> updateFiles;
    bool updateZip = false;  // each file published as FileName + ".zip" holding it
};

// Writes the whole tree; throws std::runtime_error on a failure.
void generateTree(const GeneratorOptions& options);

// The .cfg text of a customer: "1"/"0", the discount, the margin switch, CR LF each.
QByteArray customerConfig(const CustomerSpec& customer);
// UpdateInfo2.xml (cp1251 XML) for the given stamp and entries (MD5 taken from the sources).
// With `zipPackages` each published entry names FileName + ".zip" as its PackName.
QByteArray updateDescriptorXml(const QString& date, const QString& time, const QString& url,
                               const std::vector<UpdateFileSpec>& files, bool zipPackages = false);
// Normalises a discount given as "7.5" or "7,5" to the file's form "7,5"; empty on bad input.
QString normalisedDiscount(const QString& text);

}  // namespace distributor
