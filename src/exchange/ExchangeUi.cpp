/*
 * Sends each exchange message to the log instead of a window: errors as errors, the rest as
 * information.
 */
#include "ExchangeUi.h"

#include "ZtLogger.h"

void LogOnlyExchangeUi::ShowError(const std::string& text)
{
    ZT_LOG_ERROR(ztlog::Morvik(), text);
}

void LogOnlyExchangeUi::ShowInfo(const std::string& text)
{
    ZT_LOG_INFO(ztlog::Morvik(), text);
}

void LogOnlyExchangeUi::ShowMessageBox(const std::string& text, const std::string& caption)
{
    ZT_LOG_INFO(ztlog::Morvik(), caption << ": " << text);
}
