#pragma once
// The record of one pair of neighbouring teeth with the signed gap between
// them: zero or more is the width of a gap, less than zero a collision whose
// magnitude is the penetration depth (millimetres). The first tooth comes
// earlier in the arch. Teeth are not owned.
#include "ZtPoint.h"

class ZtTooth;

class ZtIPR
{
public:
    ZtIPR() = default;
    ZtIPR(ZtTooth* first, ZtTooth* second, int step, double signedGap)
        : m_first(first), m_second(second), m_step(step), m_value(signedGap), m_max(signedGap)
    {
    }

    double GetValue_double() const { return m_value; }
    void GetTooth(ZtTooth*& first, ZtTooth*& second) const
    {
        first = m_first;
        second = m_second;
    }
    ZtTooth* GetFirstTooth() const { return m_first; }
    ZtTooth* GetSecondTooth() const { return m_second; }
    int GetStep() const { return m_step; }
    void SetGapPos(const ZtPoint& p) { m_pos = p; }
    const ZtPoint& GetGapPos() const { return m_pos; }
    void SetMaxGapValue(double v) { m_max = v; }
    double GetMaxGapValue() const { return m_max; }

private:
    ZtTooth* m_first = nullptr;
    ZtTooth* m_second = nullptr;
    int m_step = 0;
    double m_value = 0;
    ZtPoint m_pos;
    double m_max = 0;
};
