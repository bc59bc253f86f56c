// SPDX-License-Identifier: GPL-3.0-or-later
#include "calc/calc.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "calc/calc_arith.h"
#include "calc/calc_detail.h"

namespace vexil::calc {

using namespace detail;

// Compiles text into callable functions and keeps track of which of them exist and which can be
// called by name. Assign parses a header and a term into a tree, and Build simplifies it and
// derives the machine code, the readable program and the shortcuts for evaluation. Derivate sends
// a differentiated tree through the same Build. The registry holds two lists: the named one that
// the parser searches, and the live one that lets a dying function find its callers. Clear leaves
// a function without a program but still alive.
std::string_view SymbolName(Symbols s) {
  return s < kSymbolCount ? kNames[s] : std::string_view();
}

// ---- TFunction ------------------------------------------------------------------------------

TFunction::TFunction() : TFunction(DefaultRegistry()) {}

TFunction::TFunction(FunctionRegistry& registry) : registry_(registry) {
  registry_.live_.push_back(this);
}

// Leaves the live list before the loop, so it doesn't visit itself. Only direct callers are
// cleared; their own callers keep their programs, since the functions those point to still exist.
TFunction::~TFunction() {
  Clear();
  registry_.list_.Remove(this);
  std::erase(registry_.live_, this);
  // Functions that call this one lose their program rather than keep a dangling call.
  for (TFunction* g : registry_.live_) {
    if (std::any_of(g->code_.begin(), g->code_.end(),
                    [this](const ExecOp& e) { return e.op == SyF && e.f == this; })) {
      g->Clear();
    }
  }
}

// Keeps the name, the variables and any list entry. The largest size_t in quickVar_ makes the size
// test in Eval fail for every span, so no stale shortcut can run.
void TFunction::Clear() {
  Prog_.clear();
  code_.clear();
  shortCheck_ = false;
  quickVar_ = static_cast<std::size_t>(-1);
  tree_.reset();
}

void TFunction::Assign(std::string_view fName, std::string_view fTerm) {
  Clear();
  // Header: words of digits, letters and "_"; the first is the name, then up to five variables.
  std::vector<std::string> words;
  std::string word;
  auto isWordChar = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  // Runs one step past the end so that a word ending the header is stored too. "f(x,y)" gives F, X
  // and Y, hence LastVar_ 2.
  for (std::size_t i = 0; i <= fName.size(); ++i) {
    if (i < fName.size() && isWordChar(fName[i])) {
      word.push_back(UpperAscii(fName[i]));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is emptied before the next word.
      word.clear();
    }
  }
  FunctionName_ = words.empty() ? std::string() : words[0];
  LastVar_ = 0;
  VarId_ = {};
  for (std::size_t i = 1; i < words.size() && LastVar_ < kMaxVars; ++i) {
    VarId_[static_cast<std::size_t>(++LastVar_)] = words[i];
  }

  std::unique_ptr<Node> tree;
  try {
    tree = std::make_unique<Node>(ParseTerm(fTerm, *this, registry_.list_));
  } catch (const Invalid&) {
    // A function listed by an earlier Assign must not stay callable by name without a program.
    registry_.list_.Remove(this);
    return;
  }
  // Calls walks code_, so the cycle test can only follow a successful Build. If G calls F,
  // assigning F a term that calls G is refused here.
  if (!Build(std::move(tree)) || Calls(this, 0)) {
    Clear();
    registry_.list_.Remove(this);
    return;
  }
  TFList& list = registry_.list_;
  // The name belongs to whoever listed it first: a second function of the same name compiles and
  // evaluates but isn't listed. One already listed keeps its place.
  if (!list.Contains(this) && list.Search(FunctionName_) == nullptr) list.Push(this);
}

// The short programs of one variable whose step Eval knows inline; the others run called.
void TFunction::SetQuick() {
  quickVar_ = static_cast<std::size_t>(-1);
  // shortCheck_ implies one or two steps, which makes the reads of code_[0] and code_[1] valid.
  if (!shortCheck_ || code_[0].op != kLoadV) return;
  const std::uint8_t var = code_[0].idx;
  std::optional<Quick> quick;
  if (code_.size() == 1) {
    quick = Quick::kLoad;
  } else {
    const ExecOp& e = code_[1];
    switch (e.op) {
      case SyNeg:
        quick = Quick::kNeg;
        break;
      case SySqr:
        quick = Quick::kSquare;
        break;
      case SyAbs:
        quick = Quick::kAbs;
        break;
      case SyRez:
        quick = Quick::kReciprocal;
        break;
      case SyDeg:
        quick = Quick::kDeg;
        break;
      case SyRad:
        quick = Quick::kRad;
        break;
      case kMulV:
        if (e.idx == var) quick = Quick::kSquare;  // X*X
        break;
      case kAddD:
      case kSubD:
      case kMulD:
      case kDvdD:
      case kRSubD:
      case kRDvdD: {
        static constexpr Quick kByOp[] = {Quick::kAdd, Quick::kSub,  Quick::kMul,
                                          Quick::kDvd, Quick::kRSub, Quick::kRDvd};
        static constexpr std::uint8_t kOps[] = {kAddD, kSubD, kMulD, kDvdD, kRSubD, kRDvdD};
        // The two tables are parallel and must keep the same order. The case labels above admit
        // just these six codes, so the search can't run off the end.
        quick = kByOp[std::find(std::begin(kOps), std::end(kOps), e.op) - std::begin(kOps)];
        quickK_ = e.kd;
        break;
      }
      default:
        break;
    }
  }
  if (!quick) return;
  quick_ = *quick;
  // Any dividing step bars zero, even as the dividend: X/4 at 0 goes through EvalCalled.
  quickZeroAllowed_ = !shortDivides_;
  quickVar_ = var;
}

// Works on local vectors and replaces the program only once nothing can be refused any more, so a
// false return leaves the old program in place.
bool TFunction::Build(std::unique_ptr<Node> tree) {
  try {
    Simplify(*tree);
  } catch (const Invalid&) {
    return false;
  }
  std::vector<ExecOp> code;
  Emit(*tree, code);
  code[0].op = code[0].op == SyConst ? kLoadK : kLoadV;  // code always starts with an operand
  if (!FitsMachine(code)) return false;
  UseDoubleConstants(code);
  std::vector<Instruction> prog;
  Flatten(*tree, prog);
  Prog_ = std::move(prog);
  code_ = std::move(code);
  shortCheck_ = code_.size() == 1 || (code_.size() == 2 && IsPlainArithmetic(code_[1].op));
  checkedVars_ = {-1, -1};
  shortDivides_ = false;
  if (code_.size() == 2) {
    const std::uint8_t op = code_[1].op;
    shortDivides_ = op == SyRez || op == kDvdK || op == kRDvdK || op == kDvdV || op == kRDvdV ||
                    op == kDvdD || op == kRDvdD;
  }
  // Needs shortDivides_ from above, because a constant of zero is acceptable only where the step
  // doesn't divide. X*Y records the variables 0 and 1; X+2 records 0 and leaves -1.
  for (std::size_t i = 0; shortCheck_ && i < code_.size(); ++i) {
    const ExecOp& e = code_[i];
    const bool constant = e.op == kLoadK || (e.op >= kAddK && e.op <= kRDvdK) || e.op == kLoadD ||
                          (e.op >= kAddD && e.op <= kRDvdD);
    const bool variable = e.op == kLoadV || (e.op >= kAddV && e.op <= kRDvdV);
    if (constant && !Moderate(e.k, !shortDivides_)) shortCheck_ = false;
    if (variable) checkedVars_[i] = e.idx;
  }
  // Reads code_, shortCheck_ and shortDivides_, so it comes after all three are final.
  SetQuick();
  tree_ = std::move(tree);
  return true;
}

// Follows calls through the callees recursively. The depth limit also ends the walk on a cycle
// that doesn't pass through target.
bool TFunction::Calls(const TFunction* target, int depth) const {
  if (depth > kMaxCallDepth) return true;  // deeper than evaluation allows: treat as a cycle
  for (const ExecOp& e : code_) {
    if (e.op == SyF && (e.f == target || e.f->Calls(target, depth + 1))) return true;
  }
  return false;
}

std::unique_ptr<TFunction> TFunction::Derivate(std::string_view variable) {
  std::string v;
  for (char c : variable)
    v.push_back(UpperAscii(c));
  int index = 0;
  for (int i = 1; i <= LastVar_; ++i) {
    if (VarId_[i] == v) {
      index = i;
      break;
    }
  }
  auto d = std::make_unique<TFunction>(registry_);
  d->FunctionName_ = FunctionName_;
  // The quote is added once and later derivatives append just a digit: F by its first variable is
  // F'1, and that by its second is F'12. An unknown variable leaves index 0.
  if (d->FunctionName_.find('\'') == std::string::npos) d->FunctionName_ += '\'';
  d->FunctionName_ += static_cast<char>('0' + index);
  d->LastVar_ = LastVar_;
  d->VarId_ = VarId_;
  if (tree_) {
    try {
      // Derivatives of called functions go into d's owned_, so they live as long as the code that
      // calls them.
      auto tree = std::make_unique<Node>(Derive(*tree_, index, registry_.list_, d->owned_));
      if (!d->Build(std::move(tree))) d->Clear();
    } catch (const Invalid&) {
      d->Clear();
    }
  }
  // Pushed without a name check, so the newest F'1 hides older ones. The caller owns the result,
  // and destroying it unlists it.
  registry_.list_.Push(d.get());
  return d;
}

std::string TFunction::TermToStr() const {
  if (!tree_) return "Function not declared!";
  return TermText(*tree_, VarId_);
}

std::string TFunction::VarList() const {
  std::string s = "(";
  for (int i = 1; i <= LastVar_; ++i) {
    if (i > 1) s += ",";
    s += VarId_[i];
  }
  return s + ")";
}

// ---- TFList ---------------------------------------------------------------------------------

void TFList::Push(TFunction* f) {
  fList_.insert(fList_.begin(), f);
}

TFunction* TFList::Search(std::string_view name) const {
  for (TFunction* f : fList_) {
    if (f->name() == name) return f;
  }
  return nullptr;
}

// The function itself stays alive, and programs already compiled against it still call it.
void TFList::Kill(std::string_view name) {
  auto it = std::find_if(fList_.begin(), fList_.end(),
                         [name](const TFunction* f) { return f->name() == name; });
  if (it != fList_.end()) fList_.erase(it);
}

void TFList::Remove(const TFunction* f) {
  std::erase(fList_, f);
}

bool TFList::Contains(const TFunction* f) const {
  return std::find(fList_.begin(), fList_.end(), f) != fList_.end();
}

FunctionRegistry& DefaultRegistry() {
  // Built on first use. A static TFunction made without a registry finishes construction after
  // this object, so it is destroyed before it.
  static FunctionRegistry registry;
  return registry;
}

TFList& GlobalFunctions() {
  return DefaultRegistry().Functions();
}

}  // namespace vexil::calc
