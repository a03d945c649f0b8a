/*
 * Composes random titles from fixed UTF-8 word tables: drug names from syllables, release forms
 * from a kind with a matching dose, count and container, and makers from roots, a tail, a legal
 * form and a country. The three public makers pass their composer to uniqueTitles, which cuts each
 * title to kMaxTitleLength and keeps titles distinct within one list. Every draw comes from the
 * caller's Random, so the titles depend on its state and on the order of calls. makePack hands out
 * cp1251 pack texts from a list encoded once.
 */
#include "CatalogueNames.h"

#include <QSet>
#include <QStringEncoder>
#include <array>
#include <functional>
#include <vector>

namespace distributor {

namespace {

template <size_t N>
QString pick(Random& rng, const std::array<const char*, N>& table)
{
    // A uniform index below N picks the entry, and the UTF-8 source text is decoded to a QString.
    return QString::fromUtf8(table[rng.below(static_cast<std::uint32_t>(N))]);
}

// Draws titles until `count` distinct ones are found; when the tables run dry a running
// number keeps later titles distinct.
QStringList uniqueTitles(Random& rng, int count, const std::function<QString(Random&)>& make)
{
    QStringList titles;
    titles.reserve(count);
    QSet<QString> seen;
    seen.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString title;
        // Up to 20 draws. Truncation happens before the check, so two titles that differ only past
        // character 50 count as equal. After 20 misses the last draw is kept.
        for (int attempt = 0; attempt < 20; ++attempt) {
            title = make(rng).left(kMaxTitleLength);
            if (!seen.contains(title)) break;
        }
        if (seen.contains(title)) {
            // The tag is the one-based position. The title is cut to make room: at i = 99 the tag
            // " 100" has four characters, so 46 characters of title plus the tag gives 50.
            const QString tag = QStringLiteral(" %1").arg(i + 1);
            title = title.left(kMaxTitleLength - tag.size()) + tag;
        }
        // The title is inserted after tagging, so a tagged title also blocks later repeats.
        seen.insert(title);
        titles.append(title);
    }
    return titles;
}

constexpr std::array<const char*, 48> kDrugHeads = {
    "Амо", "Бро",  "Вал", "Гли", "Дек", "Зи",  "Ибу", "Ка",  "Ла",  "Ме",  "Но",  "Пара",
    "Ри",  "Со",   "Те",  "Фе",  "Хло", "Ци",  "Эно", "Ама", "Ар",  "Бе",  "Ве",  "Ди",
    "Кло", "Ле",   "Ми",  "Не",  "Оме", "Пи",  "Ро",  "Са",  "Ти",  "Фу",  "Це",  "Эри",
    "Аце", "Гепа", "Дро", "Йо",  "Кор", "Лор", "Мак", "Нит", "Пан", "Сер", "Тра", "Ёл"};
constexpr std::array<const char*, 20> kDrugMiddles = {"кси", "про", "ме", "ти", "ла", "зо", "ни",
                                                      "фе",  "ра",  "до", "ве", "со", "ли", "та",
                                                      "ко",  "мо",  "на", "ре", "си", "ту"};
constexpr std::array<const char*, 28> kDrugTails = {"цилин", "фен",  "мол", "зол", "прил", "тин",   "дил",
                                                    "мицин", "кс",   "нол", "зин", "пам",  "ларин", "септ",
                                                    "флокс", "трил", "вир", "дон", "лин",  "ксан",  "сан",
                                                    "тол",   "вит",  "гин", "мед", "лон",  "рил",   "цет"};
constexpr std::array<const char*, 16> kDrugSuffixes = {
    " Форте",   " Ретард", " Плюс", " Лонг",  " Экспресс", " Нео",    " Актив", "-М",
    " Детский", " Мини",   " Макс", " Комби", " Лайт",     " Ультра", " Дуо",   " Н"};

// A release form: kind, dose and pack size that belong together.
struct FormKind {
    const char* kind;
    int doseGroup;   // 0 solid (mg), 1 liquid (% or mg/ml), 2 soft (%)
    int countGroup;  // 0 pieces, 1 millilitres, 2 grams
};
// doseGroup picks the row of kFormDoses, and countGroup picks the row of both kFormCounts and
// kFormContainers, so a dose, count and container always suit the kind.
constexpr std::array<FormKind, 24> kFormKinds = {
    {{"табл.", 0, 0},       {"табл. п/о", 0, 0},    {"табл. шип.", 0, 0}, {"табл. жев.", 0, 0},
     {"капс.", 0, 0},       {"капс. ретард", 0, 0}, {"драже", 0, 0},      {"супп. рект.", 0, 0},
     {"пастилки", 0, 0},    {"гран.", 0, 2},        {"р-р д/ин.", 1, 1},  {"р-р д/приёма внутрь", 1, 1},
     {"сироп", 1, 1},       {"капли глазн.", 1, 1}, {"капли наз.", 1, 1}, {"спрей наз.", 1, 1},
     {"сусп.", 1, 1},       {"эмульсия", 1, 1},     {"амп.", 1, 1},       {"лиоф. д/р-ра", 0, 0},
     {"пор. д/р-ра", 0, 2}, {"мазь", 2, 2},         {"крем", 2, 2},       {"гель", 2, 2}}};
constexpr std::array<std::array<const char*, 16>, 3> kFormDoses = {
    {{"5мг", "10мг", "20мг", "25мг", "40мг", "50мг", "100мг", "150мг", "200мг", "250мг", "500мг", "1000МЕ",
      "2,5мг", "75мг", "300мг", "1г"},
     {"0,1%", "0,5%", "1%", "2%", "5%", "10мг/мл", "2мг/мл", "5мг/мл", "20мг/мл", "0,05%", "0,9%", "100ЕД/мл",
      "0,25%", "40мг/мл", "4%", "50мг/мл"},
     {"0,1%", "0,5%", "1%", "2%", "3%", "5%", "10%", "0,05%", "0,025%", "15%", "20%", "2,5%", "0,2%", "0,75%",
      "1,5%", "30%"}}};
constexpr std::array<std::array<const char*, 12>, 3> kFormCounts = {
    {{"№10", "№14", "№20", "№28", "№30", "№50", "№60", "№100", "№6", "№12", "№40", "№90"},
     {"1мл №10", "2мл №5", "5мл", "10мл", "15мл", "50мл", "100мл", "200мл", "2мл №10", "5мл №5", "25мл",
      "150мл"},
     {"5г", "10г", "15г", "20г", "25г", "30г", "50г", "100г", "3г", "40г", "75г", "200г"}}};
// Empty entries let a title carry no container word. The solid row has two of its four entries
// empty, the other rows one.
constexpr std::array<std::array<const char*, 4>, 3> kFormContainers = {
    {{"", "", " блист.", " банка"},
     {"", " фл.", " фл.-капельн.", " амп."},
     {"", " туба", " банка", " пак."}}};

constexpr std::array<const char*, 30> kMakerRoots = {
    "Фарм", "Мед",  "Био", "Хим",  "Вита", "Нео",  "Эко", "Гален", "Сана", "Синтез",
    "Лек",  "Фито", "Ал",  "Вер",  "Дал",  "Ирби", "Кур", "Мос",   "Нев",  "Ок",
    "Пол",  "Сев",  "Тат", "Урал", "Хар",  "Юг",   "Вол", "Сиб",   "Кам",  "Дон"};
constexpr std::array<const char*, 14> kMakerTails = {"фарм",  "мед",  "хим",    "синтез",   "био",
                                                     "фарма", "лек",  "завод",  "препарат", "вит",
                                                     "мир",   "пром", "сервис", "ген"};
constexpr std::array<const char*, 10> kMakerForms = {"ОАО", "ЗАО",  "ООО", "АО",     "ПАО",
                                                     "Лтд", "ГмбХ", "АГ",  "С.п.А.", "Инк."};
constexpr std::array<const char*, 16> kCountries = {
    "Россия",   "Индия",   "Германия",  "Венгрия", "Польша", "Словения", "Франция", "Израиль",
    "Беларусь", "Украина", "Швейцария", "Китай",   "Сербия", "Хорватия", "Чехия",   "Казахстан"};

// A head, between(0, 2) middle syllables, a tail, and a suffix one time in five.
QString drugTitle(Random& rng)
{
    QString t = pick(rng, kDrugHeads);
    const int middles = rng.between(0, 2);
    for (int i = 0; i < middles; ++i) t += pick(rng, kDrugMiddles);
    t += pick(rng, kDrugTails);
    if (rng.chance(0.2)) t += pick(rng, kDrugSuffixes);
    return t;
}

QString formTitle(Random& rng)
{
    const FormKind& k = kFormKinds[rng.below(kFormKinds.size())];
    return QString::fromUtf8(k.kind) + QLatin1Char(' ') + pick(rng, kFormDoses[k.doseGroup]) +
           QLatin1Char(' ') + pick(rng, kFormCounts[k.countGroup]) + pick(rng, kFormContainers[k.countGroup]);
}

QString makerTitle(Random& rng)
{
    QString name = pick(rng, kMakerRoots);
    // Half the names join a second root, lower-cased, before the tail.
    if (rng.chance(0.5)) name += pick(rng, kMakerRoots).toLower();
    name += pick(rng, kMakerTails);
    // Russian makers mostly; the rest carry a foreign legal form.
    const bool russian = rng.chance(0.55);
    // Entry 0 of kCountries is used for the 55 % drawn as domestic, with a legal form from the
    // first five entries of kMakerForms. Other makers take one of the remaining countries and one
    // of the last five forms.
    const QString country = QString::fromUtf8(kCountries[russian ? 0 : 1 + rng.below(kCountries.size() - 1)]);
    const QString legal = QString::fromUtf8(kMakerForms[russian ? rng.below(5) : 5 + rng.below(5)]);
    return name + QLatin1Char(' ') + legal + QStringLiteral(" (") + country + QLatin1Char(')');
}

}  // namespace

// Each list draws from the shared rng in turn, so calling these in another order gives other
// titles.
QStringList makeDrugTitles(Random& rng, int count)
{
    return uniqueTitles(rng, count, drugTitle);
}

QStringList makeFormTitles(Random& rng, int count)
{
    return uniqueTitles(rng, count, formTitle);
}

QStringList makeMakerTitles(Random& rng, int count)
{
    return uniqueTitles(rng, count, makerTitle);
}

QByteArray makePack(Random& rng)
{
    // Converted once: a converter per record would cost more than the whole record.
    static const std::vector<QByteArray> packs = [] {
        QStringEncoder enc("windows-1251");
        std::vector<QByteArray> out;
        for (const char* p :
             {"1", "5", "10", "20", "25", "50", "100", "200", "1x10", "1x20", "уп.50", "кор.100"})
            out.push_back(enc.encode(QString::fromUtf8(p)));
        return out;
    }();
    return packs[rng.below(static_cast<std::uint32_t>(packs.size()))];
}

}  // namespace distributor
