/*
 * Describes the settings dialog as data and pure functions: the page list, the parameter page's
 * fields bound to setting ids, the scroll arithmetic for a page taller than the page area, and the
 * server-path check. The tables are function-local statics built on first use, so the references
 * returned stay valid for the program's life.
 */
#include "SettingsDialogRules.h"

#include <algorithm>
#include <filesystem>

#include "VarnelloSettings.h"

namespace optiondlg {

const char* const kMsgServerPathInvalid = "服务器路径无效，请重新输入";

const std::vector<OptionPageDef>& OptionPages()
{
    static const std::vector<OptionPageDef> pages = {
        {1248, 601, 661, "常规设置"},
        {1276, 602, 664, "视图设置"},
        {1249, 604, 663, "参数设置"},
    };
    return pages;
}

const std::vector<NumericField>& ParameterFields()
{
    // Columns follow NumericField: control, label, setting, step, minimum, maximum, decimals. For
    // example, the fit-error row steps by 0.001 within 0.015..2 and shows 3 decimals; rows with -1
    // leave the digits to the control.
    static const std::vector<NumericField> fields = {
        {1381, "延伸距离", CFG_EXTEND_LENGTH, 0.1, 0.1, 10, -1},
        {1382, "收缩比例", CFG_CONTRACT_RATE, 0.1, 0.1, 1, -1},
        {1407, "光顺次数", CFG_ROOT_SMOOTH_TIMES, 1, 0, 500, 0},
        {1383, "牙龈底座高度", CFG_GUMBASE_HEIGHT, 0.1, 3, 20, -1},
        {1354, "底座线中线内外等距系数", CFG_ISO_METRIC, 0.1, 1, 2, -1},
        {1384, "平滑因子", CFG_SMOOTH_FACTOR, 0.01, 0.1, 1, 2},
        {1385, "平滑半径", CFG_SMOOTH_RADIUS, 0.1, 0.1, 2, -1},
        {1386, "高度", CFG_CARVE_HEIGHT, 0.01, 0.1, 2, 2},
        {1387, "半径", CFG_CARVE_RADIUS, 0.01, 0.1, 2, 2},
        {1309, "平滑因子", CFG_CARSM_FACTOR, 0.1, 0.1, 1, -1},
        {1388, "11和21", CFG_RESISTANCE_CENTER_UP1, 0.01, 0.1, 10, -1},
        {1389, "12和22", CFG_RESISTANCE_CENTER_UP2, 0.01, 0.1, 10, -1},
        {1390, "13和23", CFG_RESISTANCE_CENTER_UP3, 0.01, 0.1, 10, -1},
        {1391, "14和24", CFG_RESISTANCE_CENTER_UP4, 0.01, 0.1, 10, -1},
        {1392, "15和25", CFG_RESISTANCE_CENTER_UP5, 0.01, 0.1, 10, -1},
        {1393, "16和26", CFG_RESISTANCE_CENTER_UP6, 0.01, 0.1, 10, -1},
        {1311, "17和27", CFG_RESISTANCE_CENTER_UP7, 0.01, 0.1, 10, -1},
        {1394, "18和28", CFG_RESISTANCE_CENTER_UP8, 0.01, 0.1, 10, -1},
        {1395, "31和41", CFG_RESISTANCE_CENTER_DOWN1, 0.01, 0.1, 10, -1},
        {1396, "32和42", CFG_RESISTANCE_CENTER_DOWN2, 0.01, 0.1, 10, -1},
        {1315, "33和43", CFG_RESISTANCE_CENTER_DOWN3, 0.01, 0.1, 10, -1},
        {1397, "34和44", CFG_RESISTANCE_CENTER_DOWN4, 0.01, 0.1, 10, -1},
        {1398, "35和45", CFG_RESISTANCE_CENTER_DOWN5, 0.01, 0.1, 10, -1},
        {1318, "36和46", CFG_RESISTANCE_CENTER_DOWN6, 0.01, 0.1, 10, -1},
        {1399, "37和47", CFG_RESISTANCE_CENTER_DOWN7, 0.01, 0.1, 10, -1},
        {1400, "38和48", CFG_RESISTANCE_CENTER_DOWN8, 0.01, 0.1, 10, -1},
        {1402, "保存ZTM间隔时间", CFG_AUTO_SAVE_INTERVAL, 1, 1, 100000, -1},
        {1403, "保存切分线间隔时间", CFG_AUTO_SAVE_INTERVAL_CUTLINE, 1, 1, 100000, -1},
        {1404, "深度(0,1]", CFG_CUT_TOOTH_DEEP, 0.1, 0, 1, 2},
        {2405, "拟合误差", CFG_AI_CUT_FIT_ERROR, 0.001, 0.015, 2, 3},
        {2406, "拟合次数", CFG_AI_CUT_FIT_TIMES, 1, 0, 20, 0},
        {2407, "FACC点上调", CFG_AI_CUT_FACC_UP_MOVE, 0.01, -2, 5, 2},
    };
    return fields;
}

const std::vector<CheckField>& ParameterChecks()
{
    static const std::vector<CheckField> checks = {
        {1405, "牙根光顺", CFG_ROOT_SMOOTH},
    };
    return checks;
}

std::optional<int> ScrollMaximum(int pageHeight)
{
    if (pageHeight <= kPageAreaHeight) return std::nullopt;
    // Integer division drops a partial unit: a 500-pixel page leaves 212 hidden pixels, giving a
    // maximum of 10.
    return (pageHeight - kPageAreaHeight) / kScrollUnit;
}

std::optional<int> ScrollTo(int code, int position, int thumb, int maximum)
{
    int to = position;
    switch (code)
    {
    case SB_LINEUP: to = position - 1; break;
    case SB_LINEDOWN: to = position + 1; break;
    case SB_THUMBPOSITION: to = thumb; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = maximum; break;
    // Page requests, thumb tracking and end-of-scroll land here, so the caller leaves the position
    // alone.
    default: return std::nullopt;
    }
    // std::max keeps the upper bound at least 0, because clamp needs lo <= hi; line down at 10
    // with a maximum of 10 stays 10.
    return std::clamp(to, 0, std::max(0, maximum));
}

// Multiplies before dividing so that small ranges still move: delta 120 with maximum 10 gives 5,
// and delta -120 gives -5.
int WheelLines(int delta, int maximum) { return delta * maximum / 240; }

bool IsServerPathValid(const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    // The error_code overload turns failures such as an inaccessible path into false instead of
    // throwing.
    return std::filesystem::exists(path, ec);
}

}  // namespace optiondlg
