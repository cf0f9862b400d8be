/*
 * Registers the main window's pictures and texts, turns ids back into pixmaps, and installs Qt's
 * Chinese translation. RegisterShellResources fills the image registry, then adds the bar
 * pictures, the page strings and the bite-precondition texts. RegisteredPixmap only finds ids that
 * were registered before it is called. InstallQtTranslations keeps its translator in a static, so
 * later calls return true without loading again.
 */
#include "ShellResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <QTranslator>

#include "BarImages.h"
#include "ToolOpeners.h"
#include "ToolPageKit.h"
#include "ZtLogger.h"
#include "ZtResources.h"

bool InstallQtTranslations()
{
    // This is set only after a successful install, so a failed attempt leaves it null and the next
    // call tries again.
    static QTranslator* installed = nullptr;
    if (installed) return true;
    // The application instance is its parent, so once installed it lives as long as the
    // application; on a failed load it is deleted by hand.
    auto* qt = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt builds file names from the locale, the "qtbase" prefix and the "_" separator (such as
    // qtbase_zh_CN.qm) and looks for them in the translations folder.
    if (!qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
    {
        ZT_LOG_WARN(ztlog::Morvik(), "Qt's Chinese translation (qtbase_zh_CN.qm) is not in " << folder.toStdString()
                                                                                      << ": Qt's own texts stay in English");
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    // Dates and names of days and months in the dialogs as well (numbers
    // read and written the same: a point before the decimals).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    installed = qt;
    return true;
}

void RegisterShellResources()
{
    struct Image
    {
        UINT id;
        const char* path;
    };
    static const Image images[] = {
        {IDB_WELCOME_BACKGROUND, ":/varnello/images/welcome_background.svg"},
        {IDB_WELCOME_OPEN, ":/varnello/images/welcome_open.svg"},
        {IDB_WELCOME_IMPORT, ":/varnello/images/welcome_import.svg"},
        {IDB_RECENT_CASE_FILE, ":/varnello/images/recent_case_file.svg"},
        {IDB_RECENT_SCANS, ":/varnello/images/recent_scans.svg"},
        {IDB_ABOUT_LOGO, ":/varnello/images/about_logo.svg"},
        {IDB_ABOUT_CLOSE, ":/varnello/images/about_close.svg"},
        {IDI_MAINFRAME, ":/varnello/images/varnello.svg"},
        {IDB_TITLE_FILL, ":/varnello/images/title_fill.svg"},
        {IDB_TITLE_LEFT, ":/varnello/images/title_left.svg"},
        {IDB_CAPTION_HOVER, ":/varnello/images/caption_hover.svg"},
        {IDB_MINIMIZE, ":/varnello/images/caption_minimize.svg"},
        {IDB_MAXIMIZE, ":/varnello/images/caption_maximize.svg"},
        {IDB_CLOSE, ":/varnello/images/caption_close.svg"},
        {IDB_RESTORE, ":/varnello/images/caption_restore.svg"},
    };
    for (const Image& i : images) ZtImageRegistry::Register(i.id, {i.path, false, 0, 0});
    RegisterBarImages();
    RegisterPageStrings();
    // Every integer from BITE_NO_JAWS to BITE_BOTH_EMPTY, both ends included, is registered with
    // the text BitePreconditionText gives for it.
    for (int id = BITE_NO_JAWS; id <= BITE_BOTH_EMPTY; ++id) ZtStringTable::Register(UINT(id), BitePreconditionText(id));
}

QPixmap RegisteredPixmap(UINT imageId)
{
    const auto source = ZtImageRegistry::Find(imageId);
    // An id that was never registered gives a null pixmap.
    if (!source) return {};
    const QString path = QString::fromStdString(source->path);
    // Any path not ending in ".svg" (in any letter case) is loaded by QPixmap directly.
    if (!path.endsWith(".svg", Qt::CaseInsensitive)) return QPixmap(path);
    QSvgRenderer svg(path);
    if (!svg.isValid()) return {};
    // The picture takes the SVG's own default size. It is filled transparent first, so the parts
    // the SVG leaves unpainted stay see-through.
    QPixmap pixmap(svg.defaultSize());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    svg.render(&painter);
    return pixmap;
}
