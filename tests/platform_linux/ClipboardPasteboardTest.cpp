/*
 * Tests ClipboardPasteboard on the application's system clipboard. A transient write adds the
 * password-manager and nspasteboard markers. changeCount moves once per write, whoever made it. A
 * snapshot restores every format, and restoring an empty one clears the clipboard. whenFetched
 * fires only after the written data was read. All tests share the one clipboard, and each writes
 * its own content before checking.
 */
#include "platform/linux/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

QStringList formats() {
    const QMimeData* data = clipboard()->mimeData();
    // An empty list when the clipboard holds no data at all.
    return data ? data->formats() : QStringList();
}

TEST(ClipboardPasteboardTest, ATransientTextCarriesTheMarkersAndAPlainOneDoesNot) {
    ClipboardPasteboard pasteboard(QClipboard::Clipboard);
    // Non-ASCII letters and a character outside the BMP check that the text round-trips intact.
    pasteboard.writeText(QStringLiteral("Grüße \U0001F44B"), true);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("Grüße \U0001F44B"));
    EXPECT_EQ(clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(formats().contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_TRUE(formats().contains(QStringLiteral("org.nspasteboard.ConcealedType")));

    pasteboard.writeText(QStringLiteral("kept"), false);
    // A plain write replaces the transient one's data, markers included.
    EXPECT_FALSE(formats().contains(QStringLiteral("x-kde-passwordManagerHint")));
}

TEST(ClipboardPasteboardTest, TheChangeCountMovesOnceForOurWriteAndForAnyOtherWrite) {
    ClipboardPasteboard pasteboard(QClipboard::Clipboard);
    const qint64 start = pasteboard.changeCount();
    pasteboard.writeText(QStringLiteral("ours"), true);
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    // Read twice, because reading the count must not move it.
    EXPECT_EQ(pasteboard.changeCount(), start + 1);

    // A write made outside ClipboardPasteboard also counts, exactly once.
    clipboard()->setText(QStringLiteral("someone else's"));
    EXPECT_EQ(pasteboard.changeCount(), start + 2);
}

TEST(ClipboardPasteboardTest, ASnapshotPutsBackEveryFormat) {
    ClipboardPasteboard pasteboard(QClipboard::Clipboard);
    auto* data = new QMimeData;
    data->setText(QStringLiteral("plain"));
    data->setHtml(QStringLiteral("<b>rich</b>"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    data->setImageData(image);
    // The clipboard takes ownership of data.
    clipboard()->setMimeData(data);

    const Pasteboard::Snapshot snapshot = pasteboard.snapshot();
    // The transient write replaces all three formats until restore.
    pasteboard.writeText(QStringLiteral("dictated"), true);
    pasteboard.restore(snapshot);
    EXPECT_EQ(clipboard()->text(), QStringLiteral("plain"));
    EXPECT_EQ(clipboard()->mimeData()->html(), QStringLiteral("<b>rich</b>"));
    EXPECT_EQ(clipboard()->image().pixelColor(1, 1), QColor(Qt::blue));
    // The restored data carries none of the transient write's markers.
    EXPECT_FALSE(formats().contains(QStringLiteral("x-kde-passwordManagerHint")));
}

TEST(ClipboardPasteboardTest, AnEmptySnapshotGivesTheClipboardUpInsteadOfTakingItEmpty) {
    ClipboardPasteboard pasteboard(QClipboard::Clipboard);
    pasteboard.writeText(QStringLiteral("dictated"), true);
    // An empty snapshot leaves the clipboard with no formats at all, not an empty text.
    pasteboard.restore({});
    EXPECT_TRUE(clipboard()->text().isEmpty());
    EXPECT_TRUE(formats().isEmpty());
}

TEST(ClipboardPasteboardTest, WhenFetchedWaitsForSomeoneToAskForTheData) {
    ClipboardPasteboard pasteboard(QClipboard::Clipboard);
    pasteboard.writeText(QStringLiteral("dictated"), true);
    int calls = 0;
    pasteboard.whenFetched([&] { ++calls; });
    // Running the event loop alone does not count as a fetch.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    EXPECT_EQ(clipboard()->text(), QStringLiteral("dictated")); // the target asks
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // Once this write has been fetched, a new callback runs at once, without the event loop.
    pasteboard.whenFetched([&] { ++calls; });
    EXPECT_EQ(calls, 2);

    // A new write forgets who waited for the old one.
    pasteboard.writeText(QStringLiteral("next"), true);
    pasteboard.whenFetched([&] { calls += 100; });
    pasteboard.writeText(QStringLiteral("last"), true);
    pasteboard.whenFetched([&] { calls += 10; });
    EXPECT_EQ(clipboard()->text(), QStringLiteral("last"));
    QCoreApplication::processEvents();
    // The 100 registered for "next" is dropped when "last" is written; only the 10 fires, so 2 +
    // 10 = 12.
    EXPECT_EQ(calls, 12);
}

} // namespace
