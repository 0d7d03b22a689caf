#pragma once

#include <QFuture>
#include <QString>

class ProgramRoot;

// The engine's repair as the program starts, once onboarding is done: what
// the engine set aside or what was damaged since the last run is put right
// from the engine package before the speech server starts, and what the
// engine finds damaged as it loads at this start is put right once more and
// the server started again. The user is told what was repaired (and that Node
// is missing, which no repair brings) in a notice; no page opens unless a
// repair fails, when the engine's set-up page shows why. GUI thread.
namespace EngineRepairAtLaunch {

// Repairs before the speech server starts. True when the launch goes on to
// its first-run decision; false when the repair failed and the set-up page
// shows why.
QFuture<bool> beforeStart(ProgramRoot& root);
// The launch's test transcription found the recogniser unable to work for
// `reason`: repairs what the engine set aside as it loaded and proves the
// restarted server, else opens the set-up page with the reason. Nothing opens
// when Node is missing, which the launch has named already.
void afterFailedCheck(ProgramRoot& root, const QString& reason);

} // namespace EngineRepairAtLaunch
