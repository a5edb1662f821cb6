#pragma once

namespace vn {
class SettingsPage;
}

namespace vn::pagetest {

// Walks every setting row of a page built on the settings kit, against a scripted printer: the
// printer's value shows in the row's control (or value-list row); a user's change enables the
// apply buttons and sends exactly that row's command; a read-back that differs fails the pass
// and keeps the change; one that matches refills the page. Reports through GoogleTest.
void walkSettingRows(SettingsPage &page);

} // namespace vn::pagetest
