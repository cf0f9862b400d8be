#pragma once
// The small measures the numbering checks (ArchNumbering.h) share between
// their files: the mean width of a kind of tooth, a vector in the occlusal
// plane, weighted quantiles and medians.
#include <utility>
#include <vector>

#include "ZtPoint.h"

namespace ztseg::internal {

// The mean crown width along the arch (mm) of the tooth `fdi` of an upper or
// lower jaw (deciduous: the deciduous tooth of that place); 0 for no tooth.
double KindWidth(bool upper, int fdi, bool deciduous);

// `v` without its part along `axis` (unit).
ZtVector InPlane(const ZtVector& v, const ZtVector& axis);

// The p-quantile of (value, weight) pairs.
double Quantile(std::vector<std::pair<double, double>> values, double p);

// The median (the upper of the two middles of an even count); 0 for none.
double Median(std::vector<double> v);

}  // namespace ztseg::internal
