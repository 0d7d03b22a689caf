#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace Transcriber {
struct Diagnosis;
}

// Whether the running speech server's recogniser can transcribe: a take of
// half a second of silence, which a recogniser whose model or runtime would
// not load answers with 503 and the reason. Any thread.
namespace RecogniserCheck {

inline constexpr int kUnavailable = 503;

// The reason the recogniser cannot run, or none when it transcribed (or the
// server did not answer at all, which says nothing of the recogniser).
QFuture<std::optional<QString>> run();
// The reason a 503 answer gives (its "detail", else its body); none for any
// other answer.
std::optional<QString> reasonOf(const Transcriber::Diagnosis& diagnosis);

} // namespace RecogniserCheck
