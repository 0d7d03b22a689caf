/*
 * Gathers one fake of each platform service as public members, so a test can set them up and
 * inspect them, and services() hands out a Platform whose pointers all point at these members.
 * ScopedFakePlatform installs such a set when it is built and, when destroyed, puts back the
 * Platform that install() returned, so the fakes stop being used once the test that made them
 * ends. The pointers given out stay valid only while the object they point into lives.
 */
#pragma once

#include "platform/Platform.h"
#include "support/FakeAccessibility.h"
#include "support/FakeAnnouncer.h"
#include "support/FakeAudioInput.h"
#include "support/FakeAudioPlayers.h"
#include "support/FakeChildProcesses.h"
#include "support/FakeColorScheme.h"
#include "support/FakeDesktopSettings.h"
#include "support/FakeFileManager.h"
#include "support/FakeHotkeys.h"
#include "support/FakeKeySynth.h"
#include "support/FakeLanguageDetector.h"
#include "support/FakeMemoryPressure.h"
#include "support/FakeMotionSetting.h"
#include "support/FakeOnDeviceModel.h"
#include "support/FakeOnDeviceTranslator.h"
#include "support/FakeOutputVolume.h"
#include "support/FakePasteboard.h"
#include "support/FakePermissions.h"
#include "support/FakePrimarySelection.h"
#include "support/FakeProcessTable.h"
#include "support/FakeProgramLauncher.h"
#include "support/FakeSystemSpeech.h"
#include "support/FakeUrlOpener.h"
#include "support/FakeUserAccount.h"
#include "support/FakeWindowSystem.h"
#include "support/FakeWording.h"
#include "support/FakeWorkspace.h"

// One fake of every platform service.
struct FakePlatform {
    FakeAccessibility accessibility;
    FakeAnnouncer announcer;
    FakeAudioInput audioInput;
    FakeAudioPlayers audioPlayers;
    FakeChildProcesses childProcesses;
    FakeColorScheme colorScheme;
    FakeFileManager fileManager;
    FakeHotkeys hotkeys;
    FakeKeySynth keySynth;
    FakeLanguageDetector languageDetector;
    FakeMemoryPressure memoryPressure;
    FakeMotionSetting motionSetting;
    FakeOnDeviceModel onDeviceModel;
    FakeOnDeviceTranslator onDeviceTranslator;
    FakeOutputVolume outputVolume;
    // The clipboard and primaryPasteboard are two separate FakePasteboard objects, so what is
    // written to one is never seen in the other.
    FakePasteboard pasteboard;
    FakePasteboard primaryPasteboard;
    FakePermissions permissions;
    FakePrimarySelection primarySelection;
    FakeProcessTable processTable;
    FakeProgramLauncher programLauncher;
    FakeDesktopSettings desktopSettings;
    FakeSystemSpeech systemSpeech;
    FakeUrlOpener urlOpener;
    FakeUserAccount userAccount;
    FakeWorkspace workspace;
    FakeWindowSystem windowSystem;
    FakeWording wording;

    // Each pointer points into this object; a Platform taken from a FakePlatform that is
    // destroyed, or from a temporary one, is left pointing at freed members.
    Platform services() {
        Platform set;
        set.accessibility = &accessibility;
        set.announcer = &announcer;
        set.audioInput = &audioInput;
        set.audioPlayers = &audioPlayers;
        set.childProcesses = &childProcesses;
        set.colorScheme = &colorScheme;
        set.fileManager = &fileManager;
        set.hotkeys = &hotkeys;
        set.keySynth = &keySynth;
        set.languageDetector = &languageDetector;
        set.memoryPressure = &memoryPressure;
        set.motionSetting = &motionSetting;
        set.onDeviceModel = &onDeviceModel;
        set.onDeviceTranslator = &onDeviceTranslator;
        set.outputVolume = &outputVolume;
        set.pasteboard = &pasteboard;
        set.primaryPasteboard = &primaryPasteboard;
        set.permissions = &permissions;
        set.primarySelection = &primarySelection;
        set.processTable = &processTable;
        set.programLauncher = &programLauncher;
        set.desktopSettings = &desktopSettings;
        set.systemSpeech = &systemSpeech;
        set.urlOpener = &urlOpener;
        set.userAccount = &userAccount;
        set.workspace = &workspace;
        set.windowSystem = &windowSystem;
        set.wording = &wording;
        return set;
    }
};

// Installs a fresh set of fakes for the life of the object and restores the
// previous services afterwards.
class ScopedFakePlatform : public FakePlatform {
public:
    // m_previous is initialised from install()'s return value, the services in place before these
    // fakes, which the destructor installs again.
    ScopedFakePlatform() : m_previous(Platform::install(services())) {}
    ~ScopedFakePlatform() { Platform::install(m_previous); }
    // Copying is deleted: a copy would point at the original's fakes and would install the saved
    // services again when it was destroyed.
    ScopedFakePlatform(const ScopedFakePlatform&) = delete;
    ScopedFakePlatform& operator=(const ScopedFakePlatform&) = delete;

private:
    // The services installed before this object was built.
    Platform m_previous;
};
