/*
 * Decides whether a hidden status window pops up, possibly minimized, and whether a window that
 * popped up by itself closes again. termsOf turns the job counts, error state and polling flags
 * into shared terms. ownJobPart and othersPart apply the user's PC and PCX bits to those terms,
 * and decidePopup lets the others' part win. The settings come from HKEY_CURRENT_USER, and
 * suppressionAfterQueueChange clears suppression bits as the queues empty.
 */
#include "statwin/PopupPolicy.h"

#include "platform/Registry.h"

namespace vn::statwin {

namespace {

constexpr std::uint32_t kBit0 = 0x1;
constexpr std::uint32_t kBit1 = 0x2;
constexpr std::uint32_t kBit2 = 0x4;
constexpr std::uint32_t kBit16 = 0x10000;

const QString kSettingsKey = QStringLiteral("Software\\Varnel\\Status Monitor\\PSW");

// A rising edge only: now 2 after 0 is true, but now 3 after 2 is false.
bool becameNonZero(std::int32_t now, std::int32_t before)
{
    return now != 0 && before == 0;
}

// Either direction: 0 after 1 and 1 after 0 are both true.
bool zeroChanged(std::int32_t now, std::int32_t before)
{
    return (now == 0) != (before == 0);
}

// The terms both decisions use.
struct Terms
{
    bool err;
    // True when the polling bit is set or the current code does not concern the whole printer.
    bool alt;
    bool newOwnQueue;
    bool newOwnSpooler;
    bool newOthersQueue;
    bool newOthersSpooler;
    // Refers into the JobFacts given to termsOf, so a Terms value must not outlive it.
    const JobCounts &now;
};

Terms termsOf(const JobFacts &facts)
{
    const JobCounts &now = facts.jobs.now;
    const JobCounts &before = facts.jobs.before;
    return {facts.error,
            facts.pollingBit || !facts.printerWide,
            becameNonZero(now.ownQueue, before.ownQueue),
            becameNonZero(now.ownSpooler, before.ownSpooler),
            becameNonZero(now.othersQueue, before.othersQueue),
            becameNonZero(now.othersSpooler, before.othersSpooler),
            now};
}

// The own-job part: the first rule whose setting bits apply decides.
PopupDecision ownJobPart(std::uint32_t pc, const Terms &t, int suppression)
{
    const bool ownAllowed = (suppression & kSuppressOwn) == 0;
    PopupDecision decision;
    // The branches are tried in order: bit 0, then bit 1 clear (only bit 2 matters), then bit 1
    // with bit 16, then bit 1 alone. With the default PC of 4, the second branch shows the window,
    // not minimized, on an error while the user has jobs in the printer queue, or has spooled jobs
    // and `alt` holds. The second and third branches use current counts rather than new ones and
    // ignore the suppression bit.
    if (pc & kBit0) {
        decision.show = (t.newOwnQueue || (t.newOwnSpooler && t.err && t.alt)) && ownAllowed;
    } else if (!(pc & kBit1)) {
        decision.show =
            (pc & kBit2) && t.err && (t.now.ownQueue != 0 || (t.now.ownSpooler != 0 && t.alt));
    } else if (pc & kBit16) {
        if (t.now.ownQueue != 0) {
            decision.show = true;
            // With bit 16, the window still pops up while the user has printer-queue jobs, but
            // minimized unless there is an error.
            decision.minimized = !t.err;
        } else {
            decision.show = t.now.ownSpooler != 0 && t.err && t.alt;
        }
    } else {
        decision.show = ownAllowed && (t.newOwnQueue || (t.newOwnSpooler && t.err && t.alt));
        decision.minimized = decision.show;
    }
    return decision;
}

// The others' part; it decides before the own part.
PopupDecision othersPart(std::uint32_t pcx, const Terms &t, const JobFacts &facts)
{
    const bool othersAllowed = (facts.suppression & kSuppressOthers) == 0;
    const bool newOthers = t.newOthersQueue || (t.newOthersSpooler && t.err && t.alt);
    PopupDecision decision;
    // The default PCX of 8 sets none of bits 0, 1 and 2, so no branch applies and the others' part
    // never shows.
    if (pcx & kBit0) {
        decision.show = newOthers && othersAllowed;
    } else if ((pcx & kBit1) && (pcx & kBit16)) {
        if (t.now.othersQueue != 0) {
            decision.show = true;
            decision.minimized = !t.err;
        } else {
            decision.show = t.now.othersSpooler != 0 && t.err && t.alt;
        }
    } else if (pcx & kBit1) {
        decision.show = newOthers && othersAllowed;
        decision.minimized = decision.show;
    } else if ((pcx & kBit2) && t.now.ownTotal == 0) {
        if (facts.pollingBit)
            decision.show = t.err;
        else
            decision.show = (t.now.totalQueue != 0 && t.err) ||
                            (t.now.totalSpooler != 0 && t.err && !facts.printerWide);
    }
    return decision;
}

} // namespace

// Each value is read on its own, so a missing PopUpConditionEx still leaves a stored
// PopUpCondition in effect.
PopupSettings readPopupSettings()
{
    PopupSettings settings;
    RegistryKey key;
    if (!RegistryKey::open(RegistryHive::CurrentUser, kSettingsKey, RegistryKey::Access::Read, key))
        return settings;
    std::uint32_t value = 0;
    if (key.readDword(QStringLiteral("PopUpCondition"), value).ok())
        settings.own = value;
    if (key.readDword(QStringLiteral("PopUpConditionEx"), value).ok())
        settings.others = value;
    return settings;
}

bool popupSettingsDue(const JobCountState &jobs, bool error)
{
    return error || zeroChanged(jobs.now.ownTotal, jobs.before.ownTotal) ||
           zeroChanged(jobs.now.total, jobs.before.total);
}

PopupDecision decidePopup(const PopupSettings &settings, const JobFacts &facts)
{
    const Terms terms = termsOf(facts);
    // Both parts are always computed. The others' decision is returned whenever it shows, even
    // when the own part would show too. The toner check is requested only when neither shows and
    // the user has printer-queue jobs.
    const PopupDecision own = ownJobPart(settings.own, terms, facts.suppression);
    const PopupDecision others = othersPart(settings.others, terms, facts);
    if (others.show)
        return others;
    if (own.show)
        return own;
    PopupDecision none;
    none.tonerCheck = terms.now.ownQueue != 0;
    return none;
}

CloseDecision decideAutoClose(const PopupSettings &settings, const JobFacts &facts)
{
    const Terms t = termsOf(facts);
    const std::uint32_t pc = settings.own;
    const std::uint32_t pcx = settings.others;
    // With bit 0 or 1 of PC, the window closes only when the user's printer queue is empty and
    // there is no error or no spooled own job. Otherwise it closes unless bit 2 is set, an error
    // is present and the user still has jobs. Example: PC 4, an error and ownTotal 1 give Keep.
    const bool closeAllowed = (pc & (kBit0 | kBit1))
                                  ? t.now.ownQueue == 0 && (!t.err || t.now.ownSpooler == 0)
                                  : !(pc & kBit2) || !t.err || t.now.ownTotal == 0;
    // A PCX condition that still holds keeps the window whatever `closeAllowed` says. Unlike the
    // pop-up rule, the spooler test here does not require `alt`.
    if (pcx & (kBit0 | kBit1)) {
        if (t.now.othersQueue != 0 || (t.now.othersSpooler != 0 && t.err))
            return CloseDecision::Keep;
    } else if ((pcx & kBit2) && t.now.ownTotal == 0) {
        if ((facts.pollingBit && t.err) || (t.now.totalQueue != 0 && t.err) ||
            (t.now.totalSpooler != 0 && t.err && !facts.printerWide))
            return CloseDecision::Keep;
    }
    return closeAllowed ? CloseDecision::Close : CloseDecision::Keep;
}

// Example: with suppression 3, ownTotal 0 and total 2, the result is 2. With total 0, every bit is
// cleared.
int suppressionAfterQueueChange(int suppression, const JobCounts &now)
{
    if (now.total == 0)
        return 0;
    if (now.ownTotal == 0)
        return suppression & ~kSuppressOwn;
    return suppression;
}

} // namespace vn::statwin
