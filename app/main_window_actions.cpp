// SPDX-License-Identifier: GPL-3.0-or-later
// The window's command table, and the actions, menus and toolbar made from it.

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <array>

#include "app/bus_controller.h"
#include "app/main_window.h"
#include "app/user_files.h"
#include "server/server_setup.h"

namespace vexil::app {

// Builds the window's commands from one table, so menus, toolbar and keys stay in step. ActionRows
// holds a row for each command, submenu and named separator; BuildActions turns all but the
// submenus into actions and wires them; BuildMenusAndToolbar then places those actions by id. That
// order matters: the second step looks the actions up with Action(), which finds only what already
// exists. A row acts through a handler that gets the window and the checked state, or through a
// pointer to a program option, which is stored in settings_ and then published to the bus side.
// Ids are plain strings shared by the table, the toolbar list and the drop-downs, so a renamed id
// must change in every place.
std::span<const ActionSpec> TVexil2Form::ActionRows() {
  using F = TVexil2Form;
  using M = MenuId;
  // Menu order is row order. Separators have ids of their own when something hides them.
  static const ActionSpec rows[] = {
      {.id = "NewFileAction",
       .text = "New file",
       .shortcut = "Ctrl+N",
       .themeIcon = "document-new",
       .menu = M::kFiles,
       .handler =
           [](F& f, bool) {
             // The console and the tabs take turns in one panel, so the editor is brought forward
             // before the tab is made; otherwise a new file asked for from the console could be
             // opened out of sight.
             f.ShowEditor();
             f.tabs_->NewFileExecute();
           },
       .statusTip = "Open a new file"},
      {.id = "OpenAction",
       .text = "Open existing or new file...",
       .shortcut = "Ctrl+O",
       .icon = QStyle::SP_DialogOpenButton,
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.OpenExecute(); },
       .toolTip = "Open",
       .statusTip = "Open existing or new file"},
      {.id = "ReOpenMenu", .text = "ReOpen", .menu = M::kFiles, .kind = RowKind::kSubmenu},
      {.id = "SaveAction",
       .text = "Save",
       .shortcut = "Ctrl+S",
       .icon = QStyle::SP_DialogSaveButton,
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.tabs_->Save(); },
       .statusTip = "Save the active file"},
      {.id = "SaveAsAction",
       .text = "Save &as...",
       .shortcut = "F2",
       .ownIcon = "save-as",
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.tabs_->SaveAs(); },
       .toolTip = "Save as",
       .statusTip = "Save the active file under a new name"},
      {.id = "CloseFileAction",
       .text = "Close File",
       .shortcut = "Ctrl+W",
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.tabs_->CloseActive(); },
       .statusTip = "Close the active file",
       .inEditor = true},
      {.id = "PrintAction",
       .text = "Print...",
       .shortcut = "Ctrl+P",
       .ownIcon = "print",
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.PrintExecute(); },
       .toolTip = "Print",
       .statusTip = "Print the active file"},
      {.id = "EditAction",
       .text = "Edit",
       .shortcut = "F5",
       .icon = QStyle::SP_FileDialogDetailedView,
       .themeIcon = "accessories-text-editor",
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.EditExecute(true); },
       .toolTip = "Edit",
       .statusTip = "Toggle editor-screen"},
      {.id = "EditRedAction",
       .text = "Edit redirection file",
       .shortcut = "Ctrl+Shift+N",
       .menu = M::kFiles,
       .handler =
           [](F& f, bool) {
             // The user's own copy, which the lookup finds first.
             f.tabs_->LoadFile(EditableConfigFile(CurrentUserPlaces(), kRedirectionFileName), true);
           }},
      {.id = "EditCrnAction",
       .text = "Edit token extensions",
       .shortcut = "Ctrl+T",
       .menu = M::kFiles,
       .handler =
           [](F& f, bool) {
             // Same two steps as the redirection row: EditableConfigFile turns the name constant
             // into a path under the current user's places, and LoadFile opens that path in a tab.
             // No file dialog is involved.
             f.tabs_->LoadFile(EditableConfigFile(CurrentUserPlaces(), kTokenFileName), true);
           }},

      {.id = "QuitSeparator", .menu = M::kFiles, .kind = RowKind::kSeparator},
      {.id = "QuitAction",
       .text = "Quit",
       .shortcut = "Ctrl+Q",
       .icon = QStyle::SP_DialogCloseButton,
       .themeIcon = "application-exit",
       .menu = M::kFiles,
       .handler = [](F& f, bool) { f.close(); },
       .statusTip = "Close the program"},

      // The standard edit commands on the focused editor; Find, Find next and Replace follow.
      {.id = "CopyAction",
       .text = "Copy",
       .shortcut = "Ctrl+C",
       .ownIcon = "copy",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // FocusedEditor may give null, and the command then does nothing. The test is
             // repeated in each edit row, because the action can still be triggered from the menu
             // or the toolbar when no editor is focused.
             if (QsciScintilla* e = f.FocusedEditor()) e->copy();
           },
       .inEditor = true},
      {.id = "CutAction",
       .text = "Cut",
       .shortcut = "Ctrl+X",
       .ownIcon = "cut",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // Takes the selected text out of the document and puts it on the clipboard, replacing
             // what was there. That is the difference from the Delete row below, which leaves the
             // clipboard alone.
             if (QsciScintilla* e = f.FocusedEditor()) e->cut();
           },
       .inEditor = true},
      {.id = "DeleteAction",
       .text = "Delete",
       .shortcut = "Del",
       .ownIcon = "delete",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // The editor is looked up once and kept for both branches, so the selection test and
             // the deletion surely act on the same document.
             if (QsciScintilla* e = f.FocusedEditor()) {
               // Delete has two meanings, as the key has in an ordinary text field: with a
               // selection it removes that, without one it removes what follows the caret.
               if (e->hasSelectedText()) {
                 // Removes the selection without touching the clipboard, so text copied earlier
                 // can still be pasted after a deletion.
                 e->removeSelectedText();
               } else {
                 // With an empty selection, SCI_CLEAR deletes the character after the caret: with
                 // the caret between a and b in "abc" it leaves "ac". At the end of a line it
                 // removes the line end and so joins the next line; at the end of the document
                 // nothing happens. It is sent as a raw Scintilla message, the level below the
                 // editor's own methods used in the other rows.
                 e->SendScintilla(QsciScintillaBase::SCI_CLEAR);
               }
             }
           },
       .inEditor = true},
      {.id = "PasteAction",
       .text = "Paste",
       .shortcut = "Ctrl+V",
       .ownIcon = "paste",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // Inserts at the caret, or in place of the selection when there is one.
             if (QsciScintilla* e = f.FocusedEditor()) e->paste();
           },
       .inEditor = true},
      {.id = "SelectAllAction",
       .text = "Select all",
       .shortcut = "Ctrl+A",
       .ownIcon = "select-all",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // The method's bool argument is left at its default, which selects; passing false
             // would clear the selection instead. The handler's own bool is therefore not to be
             // forwarded here.
             if (QsciScintilla* e = f.FocusedEditor()) e->selectAll();
           },
       .inEditor = true},
      {.id = "UndoAction",
       .text = "Undo",
       .shortcut = "Ctrl+Z",
       .ownIcon = "undo",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // Each document keeps its own undo history, so the focused editor decides which file
             // is stepped back. With nothing left to undo the call changes nothing.
             if (QsciScintilla* e = f.FocusedEditor()) e->undo();
           },
       .inEditor = true},
      {.id = "RedoAction",
       .text = "Redo",
       .shortcut = "Ctrl+Shift+Z; Ctrl+Y",
       .themeIcon = "edit-redo",
       .menu = M::kEdit,
       .handler =
           [](F& f, bool) {
             // Works only as long as nothing has been typed since the last undo, because a new
             // edit drops the steps that could be redone. This row has two key sequences in its
             // one shortcut string, separated by a semicolon.
             if (QsciScintilla* e = f.FocusedEditor()) e->redo();
           },
       .inEditor = true},
      {.id = "FindAction",
       .text = "Find...",
       .shortcut = "Ctrl+F",
       .icon = QStyle::SP_FileDialogContentsView,
       .themeIcon = "edit-find",
       .menu = M::kEdit,
       .handler = [](F& f, bool) { f.SearchReplaceExecute(false); },
       .toolTip = "Find",
       .inEditor = true},
      {.id = "FindNextAction",
       .text = "Find next",
       .shortcut = "Ctrl+L",
       .icon = QStyle::SP_ArrowForward,
       .themeIcon = "go-down-search",
       .menu = M::kEdit,
       .handler = [](F& f, bool) { f.DoSearch(false, false); },
       .toolTip = "Find next",
       .inEditor = true},
      {.id = "ReplaceAction",
       .text = "Replace...",
       .shortcut = "Ctrl+R",
       .icon = QStyle::SP_BrowserReload,
       .themeIcon = "edit-find-replace",
       .menu = M::kEdit,
       .handler = [](F& f, bool) { f.SearchReplaceExecute(true); },
       .toolTip = "Replace",
       .inEditor = true},

      {.id = "RenumberAction",
       .text = "Renumber/Reformat",
       .ownIcon = "renumber",
       .menu = M::kUtilities,
       .handler = [](F& f, bool) { f.RenumberActive(f.tabs_->Widget()->isHidden()); },
       .statusTip = "Renumber a BASIC or PASCAL file, reformat a K80 file"},
      {.id = "CompressAction",
       .text = "Compress B60/S60/P60/B20/S20/P20/K80",
       .ownIcon = "compress",
       .menu = M::kUtilities,
       .handler = [](F& f, bool) { f.CompressExecute(); },
       .statusTip = "Compress a source into its program file"},
      {.id = "DecompressAction",
       .text = "Decompress C60/C20/B80",
       .ownIcon = "decompress",
       .menu = M::kUtilities,
       .handler = [](F& f, bool) { f.DecompressExecute(); },
       .statusTip = "Decompress a program file into its source"},

      {.id = "ResetSeparator", .menu = M::kUtilities, .kind = RowKind::kSeparator},
      {.id = "ResetSlotbusAction",
       .text = "Reset Slotbus",
       .icon = QStyle::SP_BrowserReload,
       .themeIcon = "view-refresh",
       .menu = M::kUtilities,
       .handler = [](F& f, bool) { f.bus_->ResetSlotbus(); },
       .statusTip = "Reset Slotbus"},
      {.id = "ImageSeparator", .menu = M::kUtilities, .kind = RowKind::kSeparator},
      {.id = "CreateHeadersAction",
       .text = "Create Headers file for the image",
       .icon = QStyle::SP_FileDialogInfoView,
       .themeIcon = "text-x-generic",
       .menu = M::kUtilities,
       .handler = [](F& f, bool) { f.CreateHeadersExecute(); }},
      {.id = "ConvertImageAction",
       .text = "Convert to RZ20 image",
       .icon = QStyle::SP_DesktopIcon,
       .themeIcon = "image-x-generic",
       .menu = M::kUtilities,
       .handler = [](F& f, bool) { f.ConvertImageExecute(); }},

      {.id = "ConsoleOptionsMenu",
       .text = "&Console",
       .menu = M::kOptions,
       .kind = RowKind::kSubmenu},
      {.id = "EditorOptionsMenu",
       .text = "&Editor",
       .menu = M::kOptions,
       .kind = RowKind::kSubmenu},
      {.id = "ConversionOptionsMenu",
       .text = "Con&version",
       .menu = M::kOptions,
       .kind = RowKind::kSubmenu},
      {.id = "InterfaceOptionsMenu",
       .text = "&Interface",
       .menu = M::kOptions,
       .kind = RowKind::kSubmenu},
      {.id = "HighVideoAction",
       .text = "CRT-HighVideo",
       .menu = M::kOptions,
       .handler = [](F& f, bool on) { f.HighVideoExecute(on); },
       .checkable = true,
       .checked = true,
       .submenu = "ConsoleOptionsMenu"},
      {.id = "CrtFontAction",
       .text = "CRT-Font...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.CrtFontExecute(); },
       .submenu = "ConsoleOptionsMenu"},
      {.id = "SynFontAction",
       .text = "Editor font...",
       .menu = M::kOptions,
       .handler =
           [](F& f, bool) {
             // The dialog works on the font in settings_, so the choice is kept with the other
             // settings. It goes through dialogs_ and not straight to Qt, which lets FormSetup
             // supply other dialogs.
             f.dialogs_->Font(f.settings_.editorFont, "Editor font");
             // The open tabs have to be told about the font, so this follows the dialog. It runs
             // whatever the user did there, since no result is checked. The print font row has no
             // such step: it changes the setting and nothing on the screen.
             f.tabs_->ApplyEditorFont();
           },
       .submenu = "EditorOptionsMenu"},
      {.id = "PrintFontAction",
       .text = "SynEditPrint-Font...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.dialogs_->Font(f.settings_.printFont, "SynEditPrint-Font"); },
       .submenu = "EditorOptionsMenu"},
      {.id = "TabWidthAction",
       .text = "Tab-Width...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.TabWidthExecute(); },
       .submenu = "EditorOptionsMenu"},
      {.id = "AutosaveAction",
       .text = "Autosave (min) ...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.AutosaveExecute(); },
       .submenu = "EditorOptionsMenu"},
      {.id = "ReloadSeparator",
       .menu = M::kOptions,
       .kind = RowKind::kSeparator,
       .submenu = "EditorOptionsMenu"},
      {.id = "Reload0Action",
       .text = "Reload none",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.settings_.loadOption = LoadOption::kEmpty; },
       .group = GroupId::kReload,
       .submenu = "EditorOptionsMenu"},
      {.id = "Reload1Action",
       .text = "Reload last opened",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.settings_.loadOption = LoadOption::kLast; },
       .group = GroupId::kReload,
       .submenu = "EditorOptionsMenu"},
      {.id = "Reload2Action",
       .text = "Reload all",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.settings_.loadOption = LoadOption::kAll; },
       .group = GroupId::kReload,
       .submenu = "EditorOptionsMenu"},
      {.id = "RebuildAction",
       .text = "Rebuild C60/C20",
       .menu = M::kOptions,
       .option = &ProgramOptions::rebuildPgm,
       .submenu = "ConversionOptionsMenu"},
      {.id = "RecreateAction",
       .text = "Recreate B60/P60/B20/P20",
       .menu = M::kOptions,
       .option = &ProgramOptions::createB60,
       .submenu = "ConversionOptionsMenu"},
      {.id = "RecreateK80Action",
       .text = "Recreate K80",
       .menu = M::kOptions,
       .option = &ProgramOptions::createK80,
       .submenu = "ConversionOptionsMenu"},
      {.id = "AutoLNAction",
       .text = "Auto line numbers",
       .menu = M::kOptions,
       .option = &ProgramOptions::autoLn,
       .submenu = "ConversionOptionsMenu"},
      {.id = "HideLNPAction",
       .text = "Hide line numbers PASCAL",
       .menu = M::kOptions,
       .option = &ProgramOptions::hideLnp,
       .submenu = "ConversionOptionsMenu"},
      {.id = "RemIndentAction",
       .text = "Remove indentation PASCAL",
       .menu = M::kOptions,
       .option = &ProgramOptions::remIndent,
       .submenu = "ConversionOptionsMenu"},
      {.id = "CheckLNAction",
       .text = "Check line numbers",
       .menu = M::kOptions,
       .option = &ProgramOptions::checkLineNumbers,
       .submenu = "ConversionOptionsMenu"},
      {.id = "ShowPCAction",
       .text = "Show PC in K80",
       .menu = M::kOptions,
       .option = &ProgramOptions::showPc,
       .submenu = "ConversionOptionsMenu"},
      {.id = "PR510Action",
       .text = "PR-510 support",
       .menu = M::kOptions,
       .option = &ProgramOptions::pr510,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "CreateLogAction",
       .text = "Create LOG",
       .menu = M::kOptions,
       .handler = [](F& f, bool on) { f.CreateLogExecute(on); },
       .checkable = true,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "PortSeparator",
       .menu = M::kOptions,
       .kind = RowKind::kSeparator,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "BasePortAction",
       .text = "Enter non standard Baseport...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.BasePortExecute(); },
       .submenu = "InterfaceOptionsMenu"},
      {.id = "ComPortAction",
       .text = "Enter COM-Port...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.ComPortExecute(); },
       .submenu = "InterfaceOptionsMenu"},
      {.id = "PrintJobsSeparator",
       .menu = M::kOptions,
       .kind = RowKind::kSeparator,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "PrintJobs0Action",
       .text = "Print jobs to the default printer",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.settings_.printJobs = PrintJobsTo::kDefaultPrinter; },
       .statusTip = "The handheld's print jobs go to the system's default printer",
       .group = GroupId::kPrintJobs,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "PrintJobs1Action",
       .text = "Print jobs: ask each time",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.settings_.printJobs = PrintJobsTo::kAsk; },
       .statusTip = "The print dialog for each of the handheld's print jobs",
       .group = GroupId::kPrintJobs,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "PrintJobs2Action",
       .text = "Print jobs to a PDF file in the served folder",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.settings_.printJobs = PrintJobsTo::kPdfFile; },
       .statusTip = "Each of the handheld's print jobs as a PDF file PRINT-date-time.pdf",
       .group = GroupId::kPrintJobs,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "ServedFolderSeparator",
       .menu = M::kOptions,
       .kind = RowKind::kSeparator,
       .submenu = "InterfaceOptionsMenu"},
      {.id = "ServedFolderAction",
       .text = "Served folder...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.ServedFolderExecute(); },
       .statusTip = "The folder the handheld's files are in (default ~/Vexil2)",
       .submenu = "InterfaceOptionsMenu"},
      {.id = "UpdateSeparator", .menu = M::kOptions, .kind = RowKind::kSeparator},
      {.id = "AutoUpdateAction",
       .text = "Auto update check",
       .menu = M::kOptions,
       .checked = true,
       .option = &ProgramOptions::autoUpdate},
      {.id = "UpdateServerAction",
       .text = "Update server...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.UpdateServerExecute(); },
       .statusTip = "The https:// folder the update check reads (a self-hosted server)",
       .submenu = "InterfaceOptionsMenu"},
      {.id = "UpdateCertificateAction",
       .text = "Update certificate...",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.UpdateCertificateExecute(); },
       .statusTip = "A certificate file to trust for the update server besides the system's",
       .submenu = "InterfaceOptionsMenu"},
      {.id = "ModelSeparator", .menu = M::kOptions, .kind = RowKind::kSeparator},
      {.id = "RZ20Action",
       .text = "RZ20",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.SelectModel(Model::RZ20); },
       .toolTip = "Select RZ20 calculator",
       .statusTip = "Select RZ20 calculator",
       .group = GroupId::kModel},
      {.id = "QX60Action",
       .text = "QX60",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.SelectModel(Model::QX60); },
       .toolTip = "Select QX60 calculator",
       .statusTip = "Select QX60 calculator",
       .group = GroupId::kModel},
      {.id = "QX80Action",
       .text = "QX80",
       .menu = M::kOptions,
       .handler = [](F& f, bool) { f.SelectModel(Model::QX80); },
       .toolTip = "Select QX80 calculator",
       .statusTip = "Select QX80 calculator",
       .group = GroupId::kModel},

      {.id = "UserGuideAction",
       .text = "User guide",
       .shortcut = "F1",
       .themeIcon = "help-contents",
       .menu = M::kHelp,
       .handler = [](F& f, bool) { f.UserGuideExecute(); },
       .statusTip = "Getting connected, the console, the editor, the devices, settings and "
                    "troubleshooting"},
      {.id = "SearchUpdateAction",
       .text = "Search update",
       .menu = M::kHelp,
       .handler = [](F& f, bool) { f.SearchUpdateExecute(); }},
      {.id = "MonitorAction",
       .text = "Bus monitor",
       .shortcut = "Ctrl+Shift+M",
       .icon = QStyle::SP_FileDialogListView,
       .menu = M::kView,
       .toolTip = "Bus monitor",
       .statusTip = "Show each exchange on the bus as it happens",
       .checkable = true},
      {.id = "BugReportAction",
       .text = "Save a report for a bug...",
       .menu = M::kHelp,
       .handler = [](F& f, bool) { f.SaveBugReportExecute(); },
       .statusTip = "Save the version, the settings without paths, the end of the bus log and the "
                    "last exchanges in one file to attach to a bug report"},
      {.id = "LibraryAction",
       .text = "Program library",
       .shortcut = "Ctrl+Shift+L",
       .menu = M::kView,
       .statusTip = "The files of the served folders, their programs and their versions",
       .checkable = true},
      {.id = "AboutAction",
       .text = "About",
       .icon = QStyle::SP_MessageBoxInformation,
       .themeIcon = "help-about",
       .menu = M::kHelp,
       .handler = [](F& f, bool) { f.AboutExecute(); },
       .toolTip = "Show Info",
       .statusTip = "Show Info"},
      // Commands of the toolbar's drop-downs and the tab menu.
      {.id = "SaveAllAction",
       .text = "Save all",
       .handler = [](F& f, bool) { f.tabs_->SaveAllModified(); }},
      {.id = "CloseAction",
       .text = "Close",
       .ownIcon = "close",
       .handler = [](F& f, bool) { f.tabs_->CloseActive(); },
       .statusTip = "Close the active file"},
      {.id = "CloseAllAction",
       .text = "Close all",
       .handler = [](F& f, bool) { f.tabs_->CloseAll(); }},
      {.id = "CloseOtherAction",
       .text = "Close other",
       .handler = [](F& f, bool) { f.tabs_->CloseOther(); }},
      {.id = "SortTabsAction",
       .text = "Sort Tabs",
       .handler = [](F& f, bool) { f.tabs_->SortTabs(); }},

      // Commands on the toolbar only.
      {.id = "ExitAction",
       .text = "Exit",
       .icon = QStyle::SP_DialogCloseButton,
       .themeIcon = "application-exit",
       .handler = [](F& f, bool) { f.close(); },
       .toolTip = "Exit program",
       .statusTip = "Exit program"},
  };
  // The span only points at the rows, so the array has to be static: a plain local one would be
  // gone on return. It is filled once, at the first call. No handler captures anything; each gets
  // its window as the argument, so the one table holds no window state.
  return rows;
}

// The toolbar's order, independent of the menus' order. Each entry that is not empty must be the
// id of a row in ActionRows, and the compiler does not check this. Empty entries mark the breaks
// between groups, while ImageSeparator is named because it can be hidden and so must be found by
// id. The bar has CloseAction, not the File menu's CloseFileAction: only the first has the
// drop-down.
std::span<const char* const> TVexil2Form::ToolbarIds() {
  // The commands used most come first: a narrow window's overflow keeps the edit commands,
  // which the Edit menu and their keys offer as well, and the rarely used ones.
  static const char* const ids[] = {"OpenAction",
                                    "SaveAction",
                                    "SaveAsAction",
                                    "CloseAction",
                                    "PrintAction",
                                    "",
                                    "EditAction",
                                    "",
                                    "RZ20Action",
                                    "QX60Action",
                                    "QX80Action",
                                    "",
                                    "FindAction",
                                    "FindNextAction",
                                    "ReplaceAction",
                                    "",
                                    "RenumberAction",
                                    "CompressAction",
                                    "DecompressAction",
                                    "ImageSeparator",
                                    "CreateHeadersAction",
                                    "ConvertImageAction",
                                    "",
                                    "CopyAction",
                                    "CutAction",
                                    "DeleteAction",
                                    "PasteAction",
                                    "SelectAllAction",
                                    "UndoAction",
                                    "",
                                    "ResetSlotbusAction",
                                    "MonitorAction",
                                    "AboutAction",
                                    "ExitAction"};
  // The array is static for the same reason as the command table, and its length goes along in the
  // span, so adding an entry needs no count to be changed.
  return ids;
}

// Makes one action for each row that is not a submenu and connects it according to the row's
// fields. The tabs must exist by now, because the editor commands are added to their widget. The
// bus side is used only inside the option connection, so it must be there before an option is
// first toggled.
void TVexil2Form::BuildActions() {
  // The three groups are made before the loop, since rows join them as they are reached. A
  // QActionGroup is exclusive by default: checking "Reload all" unchecks "Reload last opened". The
  // window is their parent and deletes them.
  reloadGroup_ = new QActionGroup(this);
  modelGroup_ = new QActionGroup(this);
  printJobsGroup_ = new QActionGroup(this);
  for (const ActionSpec& row : ActionRows()) {
    // A submenu row describes a menu, not a command, and is left to LayOutMenus, which gets the
    // same rows. Separator rows are not skipped: they become actions too, and can then be hidden
    // or placed by id.
    if (row.kind == RowKind::kSubmenu) continue;
    // The style is passed along for the rows that name a standard QStyle icon.
    QAction* a = MakeAction(this, row, *style());
    // The action is also added to the tab area's widget, because Qt matches a shortcut against the
    // widgets that hold its action. Adding it there does not move ownership, so the same action
    // can sit in a menu and on the toolbar as well.
    if (row.inEditor) tabs_->Widget()->addAction(a);
    // A row has at most one group, so at most one of these three tests holds; a row that names
    // none stays outside all of them. Within a group the actions keep the table's order.
    if (row.group == GroupId::kReload) reloadGroup_->addAction(a);
    if (row.group == GroupId::kModel) modelGroup_->addAction(a);
    if (row.group == GroupId::kPrintJobs) printJobsGroup_->addAction(a);
    // The pointer to member is null in rows without an option. Rows that have one need no handler:
    // the connection below does the whole job.
    if (row.option) {
      // toggled, not triggered, because it fires on every change of the check mark, including one
      // made by setChecked in code, so the option and the mark cannot drift apart. It is connected
      // after MakeAction has returned, so a state set in there is not reported here.
      connect(a, &QAction::toggled, this, [this, member = row.option](bool on) {
        // The captured member pointer picks the field: for AutoLNAction it is
        // &ProgramOptions::autoLn, so a tick sets settings_.options.autoLn to true. The pointer is
        // copied into the lambda because row is gone when the signal arrives.
        settings_.options.*member = on;
        // Comes after the store, so that what is published includes the new value. It runs once
        // for each change: five marks changed in a row publish five times.
        bus_->PublishOptions();
      });
    }
    // Option rows and separators have no handler, and neither do MonitorAction and LibraryAction;
    // for those two nothing is connected in this loop although they are checkable.
    if (row.handler) {
      // triggered fires for a click, a shortcut or trigger(), but not for setChecked, so restoring
      // a check mark in code does not run the command. The bool is the new checked state and is
      // false for a plain command. Choosing the entry of a group that is already checked triggers
      // it again, so handlers such as SelectModel must accept the value they already have.
      connect(a, &QAction::triggered, this, [this, h = row.handler](bool on) { h(*this, on); });
    }
  }
}

// Searches all descendants of the window by object name and returns null when there is none, so a
// misspelt id shows up only at run time. The window keeps ownership. Menus are not found here even
// if their name matches, as a QMenu is not a QAction.
QAction* TVexil2Form::Action(const QString& objectName) const {
  return findChild<QAction*>(objectName);
}

// Needs the actions from BuildActions. The menus come first, then the toolbar, and last the
// drop-downs, which hang on buttons that exist only once the toolbar is filled.
void TVexil2Form::BuildMenusAndToolbar() {
  // Gets the same rows as BuildActions, so a command's place in a menu is changed by moving its
  // row.
  LayOutMenus(*this, *menuBar(), ActionRows());
  // The search goes through all levels below the menu bar, so the submenu is found inside the
  // Files menu. The name is the row's id; if the two differ, reOpenMenu_ is left null.
  reOpenMenu_ = menuBar()->findChild<QMenu*>("ReOpenMenu");

  toolBar_ = addToolBar("Toolbar");
  // QMainWindow tells toolbars apart by object name when it saves and restores its layout, so the
  // name should stay as it is.
  toolBar_->setObjectName("ToolBar");
  // The bar cannot be dragged to another edge or floated off the window.
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(18, 18));
  // The selected model must stand out from the other two.
  toolBar_->setStyleSheet(
      "QToolButton:checked { font-weight: bold; background: palette(highlight);"
      " color: palette(highlighted-text); border-radius: 3px; }");
  // Has to run before the loop below, because widgetForAction finds a button only for an action
  // that is already on the bar.
  LayOutToolbar(*this, *toolBar_, ToolbarIds());
  // Save and Close carry their variants in a drop-down; the click runs the first.
  const std::pair<const char*, std::array<const char*, 3>> dropDowns[] = {
      {"SaveAction", {"SaveAction", "SaveAllAction", ""}},
      {"CloseAction", {"CloseAction", "CloseAllAction", "CloseOtherAction"}}};
  // Each list has room for three items and is padded with an empty string, which the inner loop
  // skips: Save gets two entries, Close gets three. The first repeats the button's own command.
  for (const auto& [id, items] : dropDowns) {
    // The button belongs to the toolbar, which made it when the action was added. The result is
    // null when the action is not on the bar or its widget is not a tool button; the cast passes a
    // null through.
    auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(Action(id)));
    // Skips just this drop-down, so taking Save or Close out of ToolbarIds does not disturb the
    // other one.
    if (!button) continue;
    // The button is given as parent because setMenu does not take ownership; this way the menu is
    // deleted together with its button.
    auto* menu = new QMenu(button);
    // The menu shows the same action objects as the rest of the window, so disabling or renaming
    // one is seen everywhere at once. The window still owns them.
    for (const char* item : items)
      if (*item) menu->addAction(Action(item));
    button->setMenu(menu);
    // Splits the button: the main part runs its own action and only the arrow opens the menu. With
    // InstantPopup every click would open the menu and a plain Save would take two clicks.
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

}  // namespace vexil::app
