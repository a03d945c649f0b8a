#pragma once

#include "database/fb/FbDatabase.h"

#include <QElapsedTimer>
#include <vector>

// A synthetic price list written straight into a database, for the order-entry benchmarks:
// drugs, forms and makers in the proportions of a real catalogue and `positions` price rows.
struct BenchCatalogueOptions {
    quint32 seed = 7;
    bool mixedCaseTitles = false;  // add "Ё" and lower-case syllables to the titles
    bool lifeDrugs = false;        // mark every seventh drug as vital
    int minStock = 1;              // remainders are minStock .. minStock + 499
    double customerDiscount = 0;   // stored in the settings row
};

void FillBenchCatalogue(const fb::ConnectParams& params, int positions, const BenchCatalogueOptions& options);

// The value at fraction p (0..1) of the sorted samples.
double Percentile(std::vector<double> samples, double p);

// Wall time of one call, in milliseconds.
template <class F>
double TimeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}
