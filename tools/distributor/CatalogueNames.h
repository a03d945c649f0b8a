#pragma once

// Russian-looking titles for a generated catalogue, composed from syllable and word
// tables: drug names, release forms and makers. Titles are unique within a list as long
// as the tables allow, and never longer than the 50 characters the client's tables hold.

#include "Random.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace distributor {

constexpr int kMaxTitleLength = 50;

QStringList makeDrugTitles(Random& rng, int count);
QStringList makeFormTitles(Random& rng, int count);
QStringList makeMakerTitles(Random& rng, int count);
// A pack text of at most 10 characters ("10", "1x20", "уп.50" ...), in cp1251.
QByteArray makePack(Random& rng);

}  // namespace distributor
