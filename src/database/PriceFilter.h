#pragma once

class Query;

// The filters of the price grid, in the order of the filter box's items. The price statements
// (qryOImLst, qryDrugSearch) declare one parameter for each filter but All: 1 keeps only the
// rows of its kind, 0 lets every row through.
enum class PriceFilter { All, Nds10, Nds18, Nds0, LifeDrug, LimitLife };

struct PriceFilterParam {
    PriceFilter filter;
    const char* name;
};
inline constexpr PriceFilterParam kPriceFilterParams[] = {
    {PriceFilter::Nds10, "FilterNDS10"},         {PriceFilter::Nds18, "FilterNDS18"},
    {PriceFilter::Nds0, "FilterNDS0"},           {PriceFilter::LifeDrug, "FilterLifeDrug"},
    {PriceFilter::LimitLife, "FilterLimitLife"},
};

// Sets the filter parameters of a price statement: the one of `filter` to 1, every other to 0.
void SetPriceFilter(Query& statement, PriceFilter filter);
