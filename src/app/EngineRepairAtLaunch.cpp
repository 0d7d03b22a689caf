#include "app/EngineRepairAtLaunch.h"

#include "app/ProgramRoot.h"
#include "dictation/QuietFlash.h"
#include "engine/EngineBootstrap.h"
#include "engine/MlxServer.h"
#include "engine/RecogniserCheck.h"
#include "engine/StartRepair.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindow.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRepair, "quorvane.launch.repair")

// Tells the user `text` in the bubble, once it is quiet, and keeps it in the
// program's log and the engine's.
void tell(ProgramRoot& root, const QString& text) {
    if (text.isEmpty())
        return;
    qCWarning(lcRepair).noquote() << "told:" << text;
    MlxServer::note(text);
    root.quietFlash().show(text);
}

void showEngineSetUp(ProgramRoot& root) {
    root.onboarding().show();
    if (OnboardingView* view = root.onboarding().view())
        view->setStep(OnboardingStep::Engine);
}

// The set-up page with `failure`, the reason a repair failed.
void showFailure(ProgramRoot& root, const QString& failure) {
    MlxServer::note(QStringLiteral("the engine could not be repaired: ") + failure);
    root.engine().reportFailure(StartRepair::failureText(failure));
    showEngineSetUp(root);
}

void showUnusable(ProgramRoot& root, const QString& reason) {
    root.engine().reportUnusable(reason);
    showEngineSetUp(root);
}

// Starts the speech server again after a repair and tells what was repaired
// once a test transcription passes; the set-up page shows what still fails.
void proveRepaired(ProgramRoot& root, const StartRepair::Outcome& outcome) {
    MlxServer::shared().ensureReady().then(&root.engine(), [&root, outcome](bool ready) {
        if (!ready) {
            showFailure(
                root, QStringLiteral("the speech engine did not start again (%1 says why)").arg(MlxServer::logFile()));
            return;
        }
        MlxServer::shared()
            .warmUp()
            .then(&root.engine(), [] { return RecogniserCheck::run(); })
            .unwrap()
            .then(&root.engine(), [&root, outcome](const std::optional<QString>& reason) {
                if (reason) {
                    MlxServer::note(QStringLiteral("the recogniser cannot transcribe after a repair: ") + *reason);
                    showUnusable(root, *reason);
                    return;
                }
                tell(root, StartRepair::notice(outcome));
            });
    });
}

} // namespace

namespace EngineRepairAtLaunch {

QFuture<bool> beforeStart(ProgramRoot& root) {
    return root.engine().repairAtStart().then(&root.engine(), [&root](const StartRepair::Outcome& outcome) {
        if (outcome.failure) {
            showFailure(root, *outcome.failure);
            return false;
        }
        tell(root, StartRepair::notice(outcome));
        return true;
    });
}

void afterFailedCheck(ProgramRoot& root, const QString& reason) {
    if (!StartRepair::systemNode())
        return;
    if (!root.engine().hasSetAside()) {
        showUnusable(root, reason);
        return;
    }
    // The server runs from the files about to be replaced.
    MlxServer::shared().end().then(&root.engine(), [&root, reason] {
        root.engine().repairAtStart().then(&root.engine(), [&root, reason](const StartRepair::Outcome& outcome) {
            if (outcome.failure) {
                showFailure(root, *outcome.failure);
                return;
            }
            if (outcome.repaired.isEmpty()) {
                showUnusable(root, reason);
                return;
            }
            proveRepaired(root, outcome);
        });
    });
}

} // namespace EngineRepairAtLaunch
