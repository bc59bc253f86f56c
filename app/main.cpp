// SPDX-License-Identifier: GPL-3.0-or-later
// vexil2: the desktop program.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/about_box.h"
#include "app/bus_session.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/version_info.h"
#include "common/vexil/error.h"
#include "common/vexil/program_output.h"
#include "common/vexil/save_files.h"
#include "link/port_factory.h"

namespace {

// Starts the desktop program. The display is settled from the environment and the raw arguments
// before QApplication exists, then the options are parsed, and help, version or a bad option ends
// the run there. A start that hands its file to a running instance ends too; otherwise the options
// fill a FormSetup that is moved into the window, and the event loop runs. Exit code 1 means bad
// options, 2 no display or a bus session that could not be made.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt aborts when it finds no display. Asking for the version or the options needs none; any
// other start without one is told where the headless server is.
bool PrepareDisplay(int argc, char** argv) {
  // A variable set to the empty string counts as unset here. A platform named in QT_QPA_PLATFORM
  // is left as it stands.
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    for (const char* info : {"--version", "-v", "--help", "-h", "--help-all"}) {
      if (std::strcmp(argv[i], info) == 0) {
        // This has to happen before the QApplication constructor, which reads the variable. The
        // last argument overwrites an existing value, which can only be an empty one at this
        // point.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
      }
    }
  }
  std::fprintf(stderr,
               "vexil2: no display (DISPLAY and WAYLAND_DISPLAY are unset). Start it in a desktop "
               "session, or serve without a window: vexil serve\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!PrepareDisplay(argc, argv)) return 2;
  vexil::IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vexil2");
  const vexil::app::VersionStrings version = vexil::app::ReadVersionStrings();
  QApplication::setApplicationVersion(version.FileVersion);

  QCommandLineParser parser;
  parser.setApplicationDescription(version.FileDescription);
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption settingsOption(
      "settings", "Keep the settings in FILE instead of the user's configuration folder.", "FILE");
  const QCommandLineOption simulateOption(
      "simulate", "Serve the simulated Slotbus driven by SCRIPT instead of a Linkbox.", "SCRIPT");
  const QCommandLineOption screenshotOption(
      "screenshot", "Save a picture of the window to FILE (PNG) after start-up, then end.", "FILE");
  const QCommandLineOption dirOption(
      "dir", "Serve the handheld's files from DIR instead of the Served folder setting.", "DIR");
  parser.addOption(settingsOption);
  parser.addOption(dirOption);
  parser.addOption(simulateOption);
  parser.addOption(screenshotOption);
  parser.addPositionalArgument("files", "Program or source files to open.", "[FILE...]");
  // Help and version are written here, not by the parser, so that a failed write is seen.
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "vexil2: %s\n", qPrintable(parser.errorText()));
    return 1;
  }
  // parse() only records these options, where process() would print and exit by itself.
  if (parser.isSet("help") || parser.isSet("help-all")) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return vexil::FinishStandardOutput("vexil2", 0);
  }
  if (parser.isSet("version")) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return vexil::FinishStandardOutput("vexil2", 0);
  }

  // Paths are made absolute against this process's folder, since the instance that receives one
  // may run in another.
  QStringList files;
  for (const QString& f : parser.positionalArguments())
    files << QDir::current().absoluteFilePath(f);

  // A second start hands its file to the first and shows nothing itself.
  const vexil::app::SocketPlace place = vexil::app::DefaultSocketPlace();
  vexil::app::SingleInstance instance(place.path);
  // With --screenshot the claim is skipped, so a window opens even beside a running instance. Only
  // the first file is handed over; value(0) gives an empty string when none was named.
  if (!parser.isSet(screenshotOption) && !instance.Claim(files.value(0))) return 0;
  if (!place.problem.isEmpty())
    std::fprintf(stderr, "vexil2: %s: each start opens a window of its own\n",
                 qPrintable(place.problem));
  else if (!instance.Problem().isEmpty())
    std::fprintf(stderr, "vexil2: %s\n", qPrintable(instance.Problem()));

  std::string portSpec;
  // For example, --simulate demo.txt gives "sim:demo.txt"; without the option the string stays
  // empty.
  if (parser.isSet(simulateOption)) portSpec = "sim:" + parser.value(simulateOption).toStdString();

  vexil::app::FormSetup setup;
  setup.settingsFile = parser.value(settingsOption);
  if (parser.isSet(dirOption))
    setup.servedFolder = std::filesystem::absolute(parser.value(dirOption).toStdString());
  // --simulate wins over VEXIL_PORT.
  const std::string choice = portSpec.empty() ? vexil::PortChoice() : portSpec;
  setup.link.hardwarePort = vexil::HardwareChoice(choice);
  setup.link.portLayer = vexil::app::PortLayerName(choice);
  // This is the command line's choice alone: it stays empty when the port came from PortChoice().
  setup.link.portChoice = portSpec;
  try {
    setup.bus = vexil::app::MakeBusSession(portSpec, true);
  } catch (const vexil::Error& e) {
    std::fprintf(stderr, "vexil2: %s\n", e.what());
    return 2;
  }
  setup.arguments = files;
  setup.detectAfterFirstPaint = true;
  // Declared after app and instance, the form is destroyed before them; widgets must not outlive
  // the QApplication.
  vexil::app::TVexil2Form form(std::move(setup));
  QObject::connect(&instance, &vexil::app::SingleInstance::activated, &form,
                   &vexil::app::TVexil2Form::Activate);
  form.show();

  if (parser.isSet(screenshotOption)) {
    const QString file = parser.value(screenshotOption);
    // The form is the timer's context, so the call is dropped if the form goes first. The delay
    // lets the event loop paint and run the deferred detection before the picture is taken.
    QTimer::singleShot(1500, &form, [&form, file] {
      if (!form.grab().save(file, "PNG"))
        std::fprintf(stderr, "vexil2: cannot write %s\n", qPrintable(file));
      // Leaves the event loop without a closeEvent, so FormClose does not write the settings; the
      // form's destructor still stops the service.
      QCoreApplication::exit(0);
    });
  }
  return QApplication::exec();
}
