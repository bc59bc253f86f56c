// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <iterator>

#include "calc/calc.h"
#include "calc/calc_arith.h"
#include "calc/calc_detail.h"

namespace vexil::calc {

using namespace detail;

// The machine: an accumulator, a value stack and a store of pending call arguments. The stack
// and argument sizes were checked when the program was built.
#if defined(__x86_64__) || defined(__i386__)
#define VEXIL_CALC_INLINE_RUN [[gnu::always_inline]] inline
#else
#define VEXIL_CALC_INLINE_RUN
#endif
VEXIL_CALC_INLINE_RUN long double TFunction::Run(const long double* vars, int callDepth) const {
  long double stack[kStackSize];
  long double args[kRingSize];
  int sp = 0, ap = 0;
  long double acc = 0;
  for (const ExecOp& e : code_) {
    switch (e.op) {
      case SyConst:
        stack[sp++] = acc;
        acc = e.k;
        break;
      case kConstD:
        stack[sp++] = acc;
        acc = e.kd;
        break;
      case SyVar:
        stack[sp++] = acc;
        acc = vars[e.idx];
        break;
#define X(sym, expr)           \
  case sym: {                  \
    const long double x = acc; \
    acc = expr;                \
    break;                     \
  }
        VEXIL_CALC_UNARY(X)
#undef X
#define X(sym, expr)                   \
  case sym: {                          \
    const long double a = stack[--sp]; \
    const long double b = acc;         \
    acc = expr;                        \
    break;                             \
  }
        VEXIL_CALC_BINARY(X)
#undef X
      case kLoadK:
        acc = e.k;
        break;
      case kLoadD:
        acc = e.kd;
        break;
      case kLoadV:
        acc = vars[e.idx];
        break;
#define X(sym, expr) \
  case sym:          \
    acc = expr;      \
    break;
        VEXIL_CALC_PLAIN_FUSED(X)
#undef X
      case kSqrtAbs:
        acc = std::sqrt(std::fabs(acc));  // never below zero: no domain to check
        break;
      case kLnAddK:
        acc = Log(acc + e.k);
        break;
      case kLnAddD:
        acc = Log(acc + e.kd);
        break;
      case kPowK:
        acc = Power(acc, e.k);
        break;
      case kRPowK:
        acc = Power(e.k, acc);
        break;
      case kPowD:
        acc = Power(acc, e.kd);
        break;
      case kRPowD:
        acc = Power(e.kd, acc);
        break;
      case kPowV:
        acc = Power(acc, vars[e.idx]);
        break;
      case kRPowV:
        acc = Power(vars[e.idx], acc);
        break;
      case SyComma:
        args[ap++] = stack[--sp];
        break;
      case SyF: {
        if (callDepth >= kMaxCallDepth) Fail(kCallDepthText);
        // Arguments 1 to n-1 wait in the argument store, the last one is the accumulator.
        long double callArgs[kMaxVars] = {};
        const int n = e.nargs;
        ap -= n - 1;
        for (int i = 0; i < n - 1; ++i)
          callArgs[i] = args[ap + i];
        callArgs[n - 1] = acc;
        acc = e.f->code_.empty() ? 0.0L : e.f->Call(callArgs, callDepth + 1);
        break;
      }
      default:
        Fail(kUnknownInstructionText);
    }
  }
  return acc;
}

// A program of one load and at most one plain arithmetic step, without the machine's loop.
VEXIL_CALC_INLINE_RUN long double TFunction::RunShort(const long double* vars) const {
  const ExecOp& first = code_[0];
  const long double acc = first.op == kLoadK   ? first.k
                          : first.op == kLoadD ? first.kd
                                               : vars[first.idx];
  if (code_.size() == 1) return acc;
  const ExecOp& e = code_[1];
  switch (e.op) {
#define X(sym, expr)           \
  case sym: {                  \
    const long double x = acc; \
    return expr;               \
  }
    VEXIL_CALC_PLAIN_UNARY(X)
#undef X
#define X(sym, expr) \
  case sym:          \
    return expr;
    VEXIL_CALC_PLAIN_FUSED(X)
#undef X
    default:
      Fail(kUnknownInstructionText);
  }
}

[[gnu::noinline]] long double TFunction::Call(const long double* vars, int callDepth) const {
  return Run(vars, callDepth);
}

// The constants of a short program were checked when it was built; its variables are checked
// here, by their bits, so the slow flag read is skipped when nothing can have faulted.
VEXIL_CALC_INLINE_RUN bool TFunction::ClearlyFaultFree(const long double* vars) const {
  for (int v : checkedVars_) {
    if (v >= 0 && !Moderate(vars[v], !shortDivides_)) return false;
  }
  return true;
}

// What Eval does not run inline.
long double TFunction::EvalCalled(std::span<const long double> values) {
  // A short program on values that cannot fault it runs here, in a small frame.
  if (shortCheck_ && values.size() >= static_cast<std::size_t>(LastVar_)) {
    if (ClearlyFaultFree(values.data())) return RunShort(values.data());
  }
  return EvalReadingFlags(values);
}

// Runs once and reads the flags; when they show anything, which may also be left from elsewhere,
// once more from clear flags settles what the values raise.
[[gnu::noinline]] long double TFunction::EvalReadingFlags(std::span<const long double> values) {
  if (code_.empty()) return 0;
  // The values are only read, so they are copied only when some are missing.
  const long double* vars = values.data();
  long double padded[kMaxVars];
  if (values.size() < static_cast<std::size_t>(LastVar_)) [[unlikely]] {
    std::fill(std::begin(padded), std::end(padded), 0.0L);
    std::copy(values.begin(), values.end(), padded);
    vars = padded;
  }
  // Reading the status flags is slow on some machines, so they are read once, after the run.
#if defined(__x86_64__) || defined(__i386__)
  long double result = Run(vars, 0);  // inline here; Settle orders it before the flag read
#else
  long double result = Call(vars, 0);
#endif
  Settle(result);
  if (unsigned faults = ReadFaults()) [[unlikely]] {
    // The flags are sticky: other code may have left them set. Run again from clear flags; the
    // evaluation is deterministic, so a fault that shows again is ours.
    ClearFaults();
    result = Call(vars, 0);
    Settle(result);
    faults = ReadFaults();
    if (faults != 0) Fail(FaultText(faults));
  }
  return result;
}

std::vector<std::optional<long double>> TFunction::EvalEach(std::span<const long double> xs) {
  std::vector<std::optional<long double>> out(xs.size());
  if (code_.empty()) {
    std::fill(out.begin(), out.end(), 0.0L);
    return out;
  }
  if (quickVar_ == 0) {
    // An inline program: each point's operand shows whether it can fault there, and only such
    // points are evaluated with the flag read.
    WithQuick([&](auto apply) {
      for (std::size_t i = 0; i < xs.size(); ++i) {
        if (Moderate(xs[i], quickZeroAllowed_)) [[likely]] {
          out[i] = apply(xs[i], quickK_);
          continue;
        }
        try {
          out[i] = EvalCalled({&xs[i], 1});
        } catch (const CalcError&) {
          out[i].reset();
        }
      }
    });
    return out;
  }
  // Points go in chunks, so that a fault costs the checked evaluation of one chunk only.
  constexpr std::size_t kChunk = 64;
  long double vars[kMaxVars] = {};
  for (std::size_t start = 0; start < xs.size(); start += kChunk) {
    const std::size_t end = std::min(xs.size(), start + kChunk);
    bool clean = true;
    for (std::size_t i = start; i < end; ++i) {
      // A function of one variable reads x where it is, saving a copy of an 80-bit value.
      const long double* v = vars;
      if (LastVar_ <= 1) {
        v = &xs[i];
      } else {
        vars[0] = xs[i];
      }
      try {
#if defined(__x86_64__) || defined(__i386__)
        out[i] = Run(v, 0);  // stored before the flag read, which clobbers memory
#else
        out[i] = Call(v, 0);
#endif
      } catch (const CalcError&) {
        clean = false;  // its Fail cleared the flags, hiding faults of earlier points
      }
    }
    if (clean && ReadFaults() == 0) continue;
    ClearFaults();
    for (std::size_t i = start; i < end; ++i) {
      try {
        out[i] = Eval({xs[i]});
      } catch (const CalcError&) {
        out[i].reset();
      }
    }
  }
  return out;
}

}  // namespace vexil::calc
