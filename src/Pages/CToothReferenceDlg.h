#pragma once
// The tooth reference and cut-preview page (tool 12, dialog 671): the widget
// over the page's rules (ToothReferencePage), which it serves as their host.
// It holds the tooth chart (16 picture buttons along the arch of the shown
// jaw, 15 smaller ones for supernumerary teeth between them, the kind labels
// and the pointer at the current tooth), the jaw radios "上牙颌" and "下牙颌",
// "清除" and "AI分牙"; it shows the chart's kind menu and the mid-curve vertex
// menu the rules ask for, runs the start-up timer and hands every callback
// of the 3D view and the main window to the rules. Its row of the page table
// (ToolPageTable.h) gives title and help and the next page.
#include <array>
#include <memory>

#include <QWidget>

#include "ToothReferencePage.h"
#include "ZtPage.h"

class CButtonEx;
class CRadioEx;
class QTimer;
class CToothReferenceDlg;

// The chart's face: background, kind labels and the pointer at the current tooth.
class QLabel;

class ToothChartView : public QWidget
{
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 440;
    ToothChartView(CToothReferenceDlg* page, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CToothReferenceDlg* m_page;
};

class CToothReferenceDlg : public ZtPage, public ToolPageContextRelay, public ToothReferenceHost
{
    ZT_DECLARE_DYNCREATE(CToothReferenceDlg)

public:
    static constexpr UINT IDD = 671;

    CToothReferenceDlg();
    ~CToothReferenceDlg() override;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void LButtonDownCallback(UINT nFlags, const QPoint& point) override;
    void LButtonUpCallback(UINT nFlags, const QPoint& point) override;
    void RButtonUpCallback(UINT nFlags, const QPoint& point) override;
    void MouseMoveCallback(UINT nFlags, const QPoint& point) override;
    void OnLButtonDblClkCallback(UINT, const QPoint&) override {}
    void EscapeCallback() override {}
    void SpaceCallback() override;
    void HighLightObjectCallback(ZtObject* hovered) override;
    void UndoCallback() override;
    void Undo() override;
    void Draw() override;
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities) override;
    void RevertAll() override;
    void Apply() override;
    ZtRuntimeClass* GetNextPage() const override;

    // The rules (null before OnInitDialog and after the window ended).
    ToothReferencePage* GetRules() const { return m_rules.get(); }
    ToothChartView* GetChart() const { return m_chart; }
    // The line under the chart that says what to click for the step (the
    // rules' StepHint).
    QLabel* GetStepHintLabel() const { return m_stepHint; }
    CButtonEx* GetChartButton(int index) const;
    CButtonEx* GetSupernumeraryButton(int index) const;
    // A command as its control or menu item sends it.
    void RunCommand(UINT id);
    // Brings the chart's controls in line with the rules' state.
    void SyncChart();

    // The page's own undo stack, by the page base's names.
    using ZtPage::AddUndoData;
    using ZtPage::ClearUndoData;
    using ZtPage::GetUndoCount;

    // ----- ToothReferenceHost (the context goes to the main window's) ---------------------
    std::string GetProgramFolder() override;
    void Lock() override;
    void UnLock() override;
    void ChartChanged() override;

private:
    void OnStartupTimer();
    // The chart buttons and supernumerary buttons under a screen point (-1 none).
    void HitChart(const QPoint& screen, bool enabledOnly, int& chartIndex, int& supernumeraryIndex) const;
    void ShowChartMenu(int popup);

    std::unique_ptr<ToothReferencePage> m_rules;
    ToothChartView* m_chart = nullptr;
    QLabel* m_stepHint = nullptr;
    CRadioEx* upperJawRadio = nullptr;
    CRadioEx* lowerJawRadio = nullptr;
    std::array<CButtonEx*, toothchart::kButtons> chartButtons{};
    std::array<CButtonEx*, toothchart::kButtons> supernumeraryButtons{};  // the 16th is never made
    CButtonEx* clearButton = nullptr;
    CButtonEx* aiButton = nullptr;
    QTimer* m_timer = nullptr;
    bool m_syncing = false;
};
