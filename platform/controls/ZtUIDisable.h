#pragma once
// Disabling the user interface during long work, in pairs that balance.
#include <functional>

// The host's nesting count: n disables need n enables before the user
// interface is usable again; a surplus enable does nothing.
class ZtUIDisableCount
{
public:
    // Counts one call of EnableUI; true when the user interface is now enabled.
    bool Apply(bool enable)
    {
        if (enable)
            m_count = m_count > 0 ? m_count - 1 : 0;
        else
            ++m_count;
        return m_count == 0;
    }
    bool IsEnabled() const { return m_count == 0; }
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// One disable a window holds: Disable calls enableUI(false) once, and Release
// (or the destructor) gives it back with enableUI(true) only when it was
// taken. A window destroyed without having disabled anything enables nothing.
class ZtUIDisableHold
{
public:
    ZtUIDisableHold() = default;
    explicit ZtUIDisableHold(std::function<void(bool)> enableUI) : m_enableUI(std::move(enableUI)) {}
    ~ZtUIDisableHold() { Release(); }
    ZtUIDisableHold(const ZtUIDisableHold&) = delete;
    ZtUIDisableHold& operator=(const ZtUIDisableHold&) = delete;

    void SetTarget(std::function<void(bool)> enableUI)
    {
        Release();
        m_enableUI = std::move(enableUI);
    }
    void Disable()
    {
        if (m_held || !m_enableUI) return;
        m_held = true;
        m_enableUI(false);
    }
    void Release()
    {
        if (!m_held) return;
        m_held = false;
        if (m_enableUI) m_enableUI(true);
    }
    bool IsHeld() const { return m_held; }

private:
    std::function<void(bool)> m_enableUI;
    bool m_held = false;
};
