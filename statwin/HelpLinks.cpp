/*
 * Finds and opens a printer driver's help file and the user's guide of its model. A language id
 * maps to a help base name, which is joined to the driver's "HELPPATH" prefix and probed as
 * ".CHM", then ".HLP". The guide is the model's "GUIDEPATH", kept only when it is a readable
 * ".CHM". An error code text is mapped to a guide page through a table of code ranges. An empty
 * path means "none" throughout, so the show functions return false without starting a viewer.
 */
#include "statwin/HelpLinks.h"

#include "platform/HelpViewer.h"
#include "statwin/InstallationSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

// With QtWarningMsg as the default level, the qCInfo lines below stay silent unless logging rules
// enable them; only the qCWarning line shows by default.
Q_LOGGING_CATEGORY(lcHelpLinks, "vn.statwin.help", QtWarningMsg)

namespace vn::statwin {

namespace {

struct HelpName
{
    LanguageId language;
    const char *baseName;
};

// Searched front to back by helpFileBaseName. A language that is not listed gets an empty base
// name, and so no help file at all.
constexpr HelpName kHelpNames[] = {
    {1033, "VNSWHLPE"},  {1036, "VNSWHLPF"},  {1040, "VNSWHLPI"},  {1031, "VNSWHLPG"},
    {3082, "VNSWHLPS"},  {1030, "VNSWHLPDA"}, {1043, "VNSWHLPNL"}, {1044, "VNSWHLPNO"},
    {1053, "VNSWHLPSV"}, {1046, "VNSWHLPBP"}, {1049, "VNSWHLPRU"},
};

// Error codes "GGG-NNN" from `first` to `last` (within one group) explained on one page.
struct GuidePageRange
{
    // `first` and `last` are 7-character texts. They must share their first four characters,
    // because guidePageForError checks the group against `first` only.
    const char *first;
    const char *last;
    const char *page;
};

// The first range that holds a code decides its page. For example, "077-104" lies within
// "077-102".."077-106" and gives ug_jam_fsr.htm. A code outside every range falls back to the
// basic troubleshooting page.
constexpr GuidePageRange kGuidePages[] = {
    {"001-360", "001-360", "ug_appendix.htm"},
    {"003-340", "003-340", "ug_appendix.htm"},
    {"003-356", "003-356", "ug_appendix.htm"},
    {"006-370", "006-370", "ug_appendix.htm"},
    {"007-340", "007-341", "ug_appendix.htm"},
    {"007-344", "007-344", "ug_appendix.htm"},
    {"007-371", "007-372", "ug_appendix.htm"},
    {"009-340", "009-340", "ug_appendix.htm"},
    {"010-354", "010-354", "ug_appendix.htm"},
    {"016-300", "016-302", "ug_appendix.htm"},
    {"016-313", "016-313", "ug_appendix.htm"},
    {"016-315", "016-315", "ug_appendix.htm"},
    {"016-317", "016-317", "ug_appendix.htm"},
    {"016-323", "016-324", "ug_appendix.htm"},
    {"016-327", "016-327", "ug_appendix.htm"},
    {"016-338", "016-338", "ug_appendix.htm"},
    {"016-340", "016-340", "ug_appendix.htm"},
    {"016-344", "016-347", "ug_appendix.htm"},
    {"016-350", "016-350", "ug_appendix.htm"},
    {"016-365", "016-365", "ug_appendix.htm"},
    {"016-370", "016-370", "ug_appendix.htm"},
    {"016-392", "016-394", "ug_appendix.htm"},
    {"016-610", "016-610", "ug_appendix.htm"},
    {"016-612", "016-612", "ug_appendix.htm"},
    {"024-360", "024-360", "ug_appendix.htm"},
    {"024-362", "024-362", "ug_appendix.htm"},
    {"094-422", "094-422", "ug_appendix.htm"},
    {"094-911", "094-911", "ug_appendix.htm"},
    {"004-310", "004-310", "ug_inst_opt_250.htm"},
    {"004-311", "004-311", "ug_inst_opt_dup.htm"},
    {"010-317", "010-317", "ug_mnt_rpl_fsr.htm"},
    {"010-351", "010-351", "ug_mnt_rpl_fsr.htm"},
    {"010-377", "010-377", "ug_mnt_rpl_fsr.htm"},
    {"010-421", "010-421", "ug_mnt_rpl_fsr.htm"},
    {"016-316", "016-316", "ug_rmv_opt_mem.htm"},
    {"016-318", "016-318", "ug_rmv_opt_mem.htm"},
    {"016-383", "016-387", "ug_ope_pane_btn.htm"},
    {"016-391", "016-391", "ug_ope_pane_btn.htm"},
    {"016-700", "016-700", "ug_ope_pane_btn.htm"},
    {"016-720", "016-720", "ug_ope_pane_btn.htm"},
    {"016-799", "016-799", "ug_ope_pane_btn.htm"},
    {"016-980", "016-981", "ug_ope_pane_btn.htm"},
    {"016-757", "016-759", "ug_trbl_otr.htm"},
    {"042-700", "042-700", "ug_trbl_otr.htm"},
    {"093-919", "093-922", "ug_trbl_otr.htm"},
    {"142-700", "142-700", "ug_trbl_otr.htm"},
    {"024-910", "024-911", "ug_load_mda_load_trys.htm"},
    {"024-946", "024-947", "ug_load_mda_load_trys.htm"},
    {"024-965", "024-966", "ug_load_mda_load_trys.htm"},
    {"024-914", "024-914", "ug_load_mda_load_ssf.htm"},
    {"024-969", "024-969", "ug_load_mda_load_ssf.htm"},
    {"071-100", "071-100", "ug_jam_try.htm"},
    {"077-100", "077-101", "ug_jam_try.htm"},
    {"077-901", "077-901", "ug_jam_try.htm"},
    {"072-100", "072-101", "ug_jam_fdr.htm"},
    {"072-908", "072-908", "ug_jam_fdr.htm"},
    {"075-101", "075-102", "ug_jam_ssf.htm"},
    {"075-923", "075-923", "ug_jam_ssf.htm"},
    {"077-102", "077-106", "ug_jam_fsr.htm"},
    {"077-900", "077-900", "ug_jam_fsr.htm"},
    {"077-107", "077-108", "ug_jam_dplx.htm"},
    {"077-907", "077-907", "ug_jam_dplx.htm"},
    {"077-300", "077-300", "ug_rmv_opt_dup.htm"},
    {"077-301", "077-301", "ug_inst_tnr_phd_tnr.htm"},
    {"091-402", "091-402", "ug_mnt_rpl_phd.htm"},
    {"091-912", "091-912", "ug_mnt_rpl_phd.htm"},
    {"091-935", "091-935", "ug_mnt_rpl_phd.htm"},
    {"091-972", "091-972", "ug_mnt_rpl_phd.htm"},
    {"093-965", "093-965", "ug_mnt_rpl_phd.htm"},
    {"092-310", "092-310", "ug_mnt_cln_ctd.htm"},
    {"092-410", "092-410", "ug_mnt_cln_ctd.htm"},
    {"093-423", "093-426", "ug_mnt_rpl_tnr_cart.htm"},
    {"093-930", "093-937", "ug_mnt_rpl_tnr_cart.htm"},
    {"093-960", "093-963", "ug_mnt_rpl_tnr_cart.htm"},
    {"093-970", "093-973", "ug_mnt_rpl_tnr_cart.htm"},
};

// Probes a path by opening it. The QFile closes again when it goes out of scope.
bool opensForReading(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace

QString helpFileBaseName(LanguageId language)
{
    const auto *found =
        std::find_if(std::begin(kHelpNames), std::end(kHelpNames),
                     [language](const HelpName &n) { return n.language == language; });
    return found == std::end(kHelpNames) ? QString() : QString::fromLatin1(found->baseName);
}

// No separator is added, so `helpPath` must already end in one or be a name prefix: "X/" with
// "VNSWHLPE" probes "X/VNSWHLPE.CHM", then "X/VNSWHLPE.HLP". ".CHM" wins when both exist. An empty
// prefix or an unlisted language returns at once, without touching the disk.
QString resolveHelpFile(const QString &helpPath, LanguageId language)
{
    const QString baseName = helpFileBaseName(language);
    if (helpPath.isEmpty() || baseName.isEmpty())
        return {};
    for (const char *extension : {".CHM", ".HLP"}) {
        const QString candidate = helpPath + baseName + QLatin1String(extension);
        if (opensForReading(candidate))
            return candidate;
    }
    qCInfo(lcHelpLinks) << "no help file" << helpPath + baseName;
    return {};
}

QString helpFileOfDriver(const QString &driverName, LanguageId language)
{
    return resolveHelpFile(driverSetting(driverName, QStringLiteral("HELPPATH")), language);
}

// An empty driver name or model gives an empty guide path through the settings functions, which
// ends here with an empty result. The suffix test ignores case, so ".chm" also passes. A wrong
// suffix is logged as a warning, while an unreadable file is only logged at info level.
QString guideFileOfDriver(const QString &driverName)
{
    const QString model = driverSetting(driverName, QStringLiteral("PrinterModel"));
    const QString guide = guidePathOfModel(model);
    if (guide.isEmpty())
        return {};
    if (QFileInfo(guide).suffix().compare(QLatin1String("chm"), Qt::CaseInsensitive) != 0) {
        qCWarning(lcHelpLinks) << "the user's guide is not a .CHM file:" << guide;
        return {};
    }
    if (!opensForReading(guide)) {
        qCInfo(lcHelpLinks) << "the user's guide cannot be read:" << guide;
        return {};
    }
    return guide;
}

QString guidePageForError(const QString &errorCode)
{
    // "GGG-NNN" texts of one group compare in the order of their numbers.
    const QByteArray code = errorCode.toLatin1();
    // The length test comes first so that first(4) is never taken on a shorter text. Within one
    // group, same-length digit texts compare bytewise in numeric order: "016-345" has the prefix
    // "016-", lies within "016-344".."016-347", and gives ug_appendix.htm, while "016-348" matches
    // nothing. Text of any other length, such as an error code whose group or number exceeds three
    // digits, always gets the basic page.
    for (const GuidePageRange &range : kGuidePages)
        if (code.size() == 7 && code.first(4) == QByteArrayView(range.first, 4) &&
            code >= range.first && code <= range.last)
            return QString::fromLatin1(range.page);
    return QStringLiteral("ug_trbl_bsc.htm");
}

QString guideTopPage()
{
    return QStringLiteral("ug_ug_top.htm");
}

bool showHelp(const QString &helpFile)
{
    // An empty help file, as returned when no help file was found, is rejected here before the
    // viewer is asked.
    if (helpFile.isEmpty())
        return false;
    return HelpViewer::open(helpFile);
}

bool showGuidePage(const QString &guideFile, const QString &page)
{
    // Only the guide is checked; `page` goes to the viewer as given.
    if (guideFile.isEmpty())
        return false;
    return HelpViewer::openTopic(guideFile, page);
}

} // namespace vn::statwin
