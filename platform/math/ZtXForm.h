#pragma once
// A view transform: rotation (3 x 3), translation and a uniform scale.
// GetMatrix gives T * S * R (rotation first).
#include "ZtMatrix.h"

class ZtXForm
{
public:
    ZtXForm() : m_rotation(3, 3) {}

    // Takes the upper-left 3 x 3 block of r (a 3 x 3 or 4 x 4 matrix).
    void SetRotation(const ZtMatrix& r);
    const ZtMatrix& GetRotation() const { return m_rotation; }
    void SetTranslation(const ZtVector& t) { m_translation = t; }
    const ZtVector& GetTranslation() const { return m_translation; }
    void SetScale(double s) { m_scale = s; }
    double GetScale() const { return m_scale; }

    ZtMatrix GetMatrix() const;
    void Reset() { *this = ZtXForm(); }

    bool operator==(const ZtXForm& o) const
    {
        return m_rotation == o.m_rotation && (m_translation - o.m_translation).Magnitude() <= 1e-8 &&
               std::fabs(m_scale - o.m_scale) <= 1e-12;
    }

private:
    ZtMatrix m_rotation;
    ZtVector m_translation;
    double m_scale = 1.0;
};
