#include "app/app_settings.h"

namespace vexil::app {
namespace {

const QString kWindowPos = "WindowPos";
const QString kOptions = "Options";
const QString kEditor = "Editor";

void ReadFont(SettingsStore& store, const QString& section, FontSpec& f, bool withStyle) {
  f.name = store.ReadString(section, "Name", f.name);
  f.size = store.ReadInteger(section, "Size", f.size);
  if (withStyle) {
    f.bold = store.ReadBool(section, "Bold", f.bold);
    f.italic = store.ReadBool(section, "Italic", f.italic);
  }
}

void WriteFont(SettingsStore& store, const QString& section, const FontSpec& f, bool withStyle) {
  store.WriteString(section, "Name", f.name);
  store.WriteInteger(section, "Size", f.size);
  if (withStyle) {
    store.WriteBool(section, "Bold", f.bold);
    store.WriteBool(section, "Italic", f.italic);
  }
}

}  // namespace

QString DefaultUpdateUrl() {
  return VEXIL_UPDATE_URL;
}

QString DefaultUpdateKey() {
  return VEXIL_UPDATE_KEY;
}

bool DefaultAutoUpdate() {
  return VEXIL_AUTO_UPDATE_CHECK != 0;
}

AppSettings ReadSettings(SettingsStore& store) {
  AppSettings s;
  if (store.ValueExists(kOptions, "AutoLNB")) {
    store.WriteBool(kOptions, "AutoLN", store.ReadBool(kOptions, "AutoLNB", true));
    store.WriteBool(kOptions, "HideLNP", store.ReadBool(kOptions, "AutoLNP", true));
    store.DeleteKey(kOptions, "AutoLNB");
    store.DeleteKey(kOptions, "AutoLNP");
  }

  s.left = store.ReadInteger(kWindowPos, "left", s.left);
  s.width = store.ReadInteger(kWindowPos, "width", s.width);
  s.top = store.ReadInteger(kWindowPos, "top", s.top);
  s.height = store.ReadInteger(kWindowPos, "height", s.height);

  ProgramOptions& o = s.options;
  o.qx80 = store.ReadBool(kOptions, "QX80", o.qx80);
  o.pr510 = store.ReadBool(kOptions, "PR510", o.pr510);
  o.rebuildPgm = store.ReadBool(kOptions, "RebuildPGM", o.rebuildPgm);
  o.createB60 = store.ReadBool(kOptions, "CreateB60", o.createB60);
  o.createK80 = store.ReadBool(kOptions, "CreateK80", o.createK80);
  o.autoLn = store.ReadBool(kOptions, "AutoLN", o.autoLn);
  o.hideLnp = store.ReadBool(kOptions, "HideLNP", o.hideLnp);
  o.remIndent = store.ReadBool(kOptions, "RemIndent", o.remIndent);
  o.showPc = store.ReadBool(kOptions, "ShowPC", o.showPc);
  o.checkLineNumbers = store.ReadBool(kOptions, "CheckLineNumbers", o.checkLineNumbers);
  o.showReset = store.ReadBool(kOptions, "ShowReset", o.showReset);
  o.autoSaveInt = store.ReadInteger(kOptions, "AutoSaveInt", o.autoSaveInt);
  o.basePort = store.ReadInteger(kOptions, "BasePort", o.basePort);
  o.comPort =
      store.ReadString(kOptions, "ComPort", QString::fromStdString(o.comPort)).toStdString();
  o.useTimer = store.ReadBool(kOptions, "useTimer", o.useTimer);
  o.waitRcv = store.ReadInteger(kOptions, "WaitRcv", o.waitRcv);
  o.waitTmt = store.ReadInteger(kOptions, "WaitTmt", o.waitTmt);
  o.autoUpdate = store.ReadBool(kOptions, "AutoUpdate", DefaultAutoUpdate());
  o.calcType = store.ReadInteger(kOptions, "CalcType", o.calcType);
  o.allowOutsidePaths = store.ReadBool(kOptions, "AllowOutsidePaths", o.allowOutsidePaths);
  // Only read: the user sets a port's device path in the file, the program never writes it.
  for (size_t n = 0; n < o.comDevices.size(); ++n)
    o.comDevices[n] =
        store.ReadString("Serial", QString("COM%1").arg(n + 1), QString()).toStdString();
  const int jobs = store.ReadInteger(kOptions, "PrintJobs", static_cast<int>(s.printJobs));
  if (jobs >= 0 && jobs <= 2) s.printJobs = static_cast<PrintJobsTo>(jobs);
  s.updateUrl = store.ReadString(kOptions, "UpdateURL", DefaultUpdateUrl());
  s.updateKey = store.ReadString(kOptions, "UpdateKey", DefaultUpdateKey());
  s.updateMaxMb = store.ReadInteger(kOptions, "UpdateMaxMB", s.updateMaxMb);

  ReadFont(store, "SEFont", s.editorFont, false);
  ReadFont(store, "SEPrintFont", s.printFont, false);
  ReadFont(store, "CRTFont", s.crtFont, true);
  s.crtMode = store.ReadInteger("CRT", "Mode", s.crtMode);

  s.lastUsed = store.ReadString(kEditor, "LastUsed", s.lastUsed);
  s.lastOpen = SplitLastOpen(store.ReadString(kEditor, "LastOpen", QString()));
  o.tabWidth = store.ReadInteger(kEditor, "TabWidth", o.tabWidth);
  const int load = store.ReadInteger(kEditor, "LoadOption", static_cast<int>(s.loadOption));
  s.loadOption = load >= 0 && load <= 2 ? static_cast<LoadOption>(load) : LoadOption::kAll;
  return s;
}

void WriteSettings(SettingsStore& store, const AppSettings& s) {
  store.WriteInteger(kWindowPos, "left", s.left);
  store.WriteInteger(kWindowPos, "width", s.width);
  store.WriteInteger(kWindowPos, "top", s.top);
  store.WriteInteger(kWindowPos, "height", s.height);

  const ProgramOptions& o = s.options;
  store.WriteBool(kOptions, "QX80", o.qx80);
  store.WriteBool(kOptions, "PR510", o.pr510);
  store.WriteBool(kOptions, "RebuildPGM", o.rebuildPgm);
  store.WriteBool(kOptions, "CreateB60", o.createB60);
  store.WriteBool(kOptions, "CreateK80", o.createK80);
  store.WriteBool(kOptions, "AutoLN", o.autoLn);
  store.WriteBool(kOptions, "HideLNP", o.hideLnp);
  store.WriteBool(kOptions, "RemIndent", o.remIndent);
  store.WriteBool(kOptions, "ShowPC", o.showPc);
  store.WriteBool(kOptions, "CheckLineNumbers", o.checkLineNumbers);
  store.WriteInteger(kOptions, "AutoSaveInt", o.autoSaveInt);
  store.WriteInteger(kOptions, "BasePort", o.basePort);
  store.WriteString(kOptions, "ComPort", QString::fromStdString(o.comPort));
  store.WriteBool(kOptions, "useTimer", o.useTimer);
  store.WriteInteger(kOptions, "WaitRcv", o.waitRcv);
  store.WriteInteger(kOptions, "WaitTmt", o.waitTmt);
  store.WriteBool(kOptions, "AutoUpdate", o.autoUpdate);
  store.WriteInteger(kOptions, "PrintJobs", static_cast<int>(s.printJobs));

  WriteFont(store, "SEFont", s.editorFont, false);
  WriteFont(store, "SEPrintFont", s.printFont, false);
  WriteFont(store, "CRTFont", s.crtFont, true);
  store.WriteInteger("CRT", "Mode", s.crtMode);

  store.WriteString(kEditor, "LastUsed", s.lastUsed);
  store.WriteString(kEditor, "LastOpen", JoinLastOpen(s.lastOpen));
  store.WriteInteger(kEditor, "TabWidth", o.tabWidth);
  store.WriteInteger(kEditor, "LoadOption", static_cast<int>(s.loadOption));
  store.Sync();
}

QString JoinLastOpen(const QStringList& names) {
  QString text;
  for (const QString& n : names)
    text += n + "|";
  text.chop(1);
  return text;
}

QStringList SplitLastOpen(const QString& text) {
  QStringList names;
  for (const QString& n : text.split('|')) {
    if (!n.isEmpty()) names << n;
  }
  return names;
}

QStringList FilesToReopen(const AppSettings& s) {
  switch (s.loadOption) {
    case LoadOption::kEmpty:
      return {};
    case LoadOption::kLast:
      return s.lastUsed.isEmpty() ? QStringList{} : QStringList{s.lastUsed};
    case LoadOption::kAll:
      return s.lastOpen;
  }
  return {};
}

}  // namespace vexil::app
