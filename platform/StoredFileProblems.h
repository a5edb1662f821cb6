#pragma once

#include <QString>
#include <QStringList>

namespace vn {

// Damaged stored files this process met (registry hives, the spooler database), one message
// each naming the file and where it was kept. The layer that finds the damage notes it here; the
// programs show it to the user, who otherwise would only see what is missing.
void noteStoredFileProblem(const QString &message);
QStringList storedFileProblems();

} // namespace vn
