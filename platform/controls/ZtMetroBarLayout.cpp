/*
 * Keeps the button records in a vector in adding order, and an index is a position in it. Lookups
 * by id use the first match from FindIndexByID; id-based setters ignore unknown ids, and getters
 * then give false, empty or 0. Offsets are stored per button and written by AddButton,
 * PlaceOnOffset, PackShown and ResetAll. A later change of orientation therefore leaves them on
 * the old step until one of these runs.
 */
#include "ZtMetroBarLayout.h"

#include <algorithm>

int ZtMetroBarLayout::AddButton(UINT id, UINT image, const std::string& tip, int style)
{
    Button b;
    b.id = id;
    b.image = image;
    b.tip = tip;
    b.style = style;
    // The offset is the count before adding times the step. With 32 by 24 buttons in a horizontal
    // bar, the third button gets 2 * 32 = 64, whatever hidden or moved buttons stand before it.
    b.offset = Count() * Step();
    m_buttons.push_back(b);
    return Count() - 1;
}

int ZtMetroBarLayout::FindIndexByID(UINT id) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_buttons[i].id == id) return i;
    return -1;
}

void ZtMetroBarLayout::Hide(int index)
{
    if (IsValid(index)) m_buttons[index].shown = false;
}

void ZtMetroBarLayout::PlaceOnOffset(int index, int offset)
{
    if (!IsValid(index)) return;
    m_buttons[index].offset = offset;
    m_buttons[index].shown = true;
}

void ZtMetroBarLayout::PackShown()
{
    // Hidden buttons take no slot and keep their old offset, and the shown ones after them move
    // up.
    int slot = 0;
    for (Button& b : m_buttons)
        if (b.shown) b.offset = slot++ * Step();
}

void ZtMetroBarLayout::ResetAll()
{
    for (int i = 0; i < Count(); ++i)
    {
        m_buttons[i].shown = true;
        m_buttons[i].offset = i * Step();
    }
}

void ZtMetroBarLayout::EnableAll(bool enable)
{
    for (Button& b : m_buttons) b.enabled = enable;
}

void ZtMetroBarLayout::SetEnabled(UINT id, bool enable)
{
    if (const int i = FindIndexByID(id); i >= 0) m_buttons[i].enabled = enable;
}

bool ZtMetroBarLayout::IsEnabled(UINT id) const
{
    const int i = FindIndexByID(id);
    return i >= 0 && m_buttons[i].enabled;
}

void ZtMetroBarLayout::SetChecked(UINT id, bool checked)
{
    if (const int i = FindIndexByID(id); i >= 0) m_buttons[i].checked = checked;
}

bool ZtMetroBarLayout::IsChecked(UINT id) const
{
    const int i = FindIndexByID(id);
    return i >= 0 && m_buttons[i].checked;
}

void ZtMetroBarLayout::SetTip(UINT id, const std::string& tip)
{
    if (const int i = FindIndexByID(id); i >= 0) m_buttons[i].tip = tip;
}

std::string ZtMetroBarLayout::Tip(UINT id) const
{
    const int i = FindIndexByID(id);
    return i >= 0 ? m_buttons[i].tip : std::string();
}

void ZtMetroBarLayout::SetImage(UINT id, UINT image)
{
    if (const int i = FindIndexByID(id); i >= 0) m_buttons[i].image = image;
}

UINT ZtMetroBarLayout::Image(UINT id) const
{
    const int i = FindIndexByID(id);
    return i >= 0 ? m_buttons[i].image : 0;
}

QRect ZtMetroBarLayout::ButtonRect(int index) const
{
    // A rectangle is given for hidden buttons too; HitTest and NaturalLength are the ones that
    // skip them.
    if (!IsValid(index)) return {};
    const int off = m_buttons[index].offset;
    return m_layout == LAYOUT_VERTICAL ? QRect(0, off, m_width, m_height) : QRect(off, 0, m_width, m_height);
}

int ZtMetroBarLayout::NaturalLength() const
{
    // This is the far end of the furthest shown button, not the count times the step. One shown
    // button placed at offset 100 with step 32 gives 132.
    int length = 0;
    for (const Button& b : m_buttons)
        if (b.shown) length = std::max(length, b.offset + Step());
    return length;
}

QSize ZtMetroBarLayout::BarSize(int length) const
{
    if (length < 0) length = NaturalLength();
    return m_layout == LAYOUT_VERTICAL ? QSize(m_width, length) : QSize(length, m_height);
}

int ZtMetroBarLayout::HitTest(const QPoint& point) const
{
    // The last placed button wins where two overlap, as it is drawn on top.
    for (int i = Count() - 1; i >= 0; --i)
        if (m_buttons[i].shown && ButtonRect(i).contains(point)) return i;
    return -1;
}
