#include "solver/RLaplacianUse.h"

#include "document/ByteCode.h"
#include "solver/RStackEffect.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// What a value of the code is, as far as u[x,2] and u[y,2] go (ordered: a join takes the later).
enum class Dependence : unsigned char { none, sum, apart };

struct Value {
    enum Kind : unsigned char { free, linear, sum, apart } kind = free;
    // free: a number known before the run (a literal, or arithmetic of literals).
    bool known = false;
    double number = 0;
    // linear: the factors of u[x,2] and u[y,2] of each variable read (0-based), by variable.
    std::map<int, std::pair<double, double>> terms;

    bool operator==(const Value& o) const
    {
        return kind == o.kind && known == o.known && (!known || number == o.number)
               && terms == o.terms;
    }
};

Value freeValue() { return {}; }
Value knownNumber(double v)
{
    Value r;
    r.known = true;
    r.number = v;
    return r;
}
Value of(Value::Kind kind)
{
    Value r;
    r.kind = kind;
    return r;
}

bool balanced(const Value& v)
{
    for (const auto& [variable, f] : v.terms) {
        const double scale = std::max(std::fabs(f.first), std::fabs(f.second));
        if (!(std::fabs(f.first - f.second) <= 1e-12 * scale))
            return false;
    }
    return true;
}

Dependence dependence(const Value& v)
{
    switch (v.kind) {
    case Value::free: return Dependence::none;
    case Value::sum: return Dependence::sum;
    case Value::linear: return balanced(v) ? Dependence::sum : Dependence::apart;
    default: return Dependence::apart;
    }
}

// A value that depends on the operands in a way not followed term by term.
Value combined(const Value& a, const Value& b)
{
    const Dependence d = std::max(dependence(a), dependence(b));
    return d == Dependence::none ? freeValue() : of(d == Dependence::sum ? Value::sum : Value::apart);
}

// Two values a slot may hold on different paths.
Value join(const Value& a, const Value& b)
{
    if (a == b)
        return a;
    if (a.kind == Value::free && b.kind == Value::free)
        return freeValue();
    return combined(a, b);
}

Value scaled(Value v, double factor)
{
    if (factor == 0)
        return knownNumber(0);
    for (auto& [variable, f] : v.terms) {
        f.first *= factor;
        f.second *= factor;
    }
    return v;
}

Value added(const Value& a, Value b, bool subtract)
{
    if (a.kind == Value::free && b.kind == Value::free) {
        if (a.known && b.known)
            return knownNumber(subtract ? a.number - b.number : a.number + b.number);
        return freeValue();
    }
    if (a.kind == Value::sum || b.kind == Value::sum || a.kind == Value::apart
        || b.kind == Value::apart)
        return combined(a, b);
    // Terms added one by one; those free of the second derivatives drop out.
    Value r = of(Value::linear);
    r.terms = a.terms;
    if (subtract)
        b = scaled(std::move(b), -1);
    for (const auto& [variable, f] : b.terms) {
        auto& t = r.terms[variable];
        t.first += f.first;
        t.second += f.second;
    }
    for (auto it = r.terms.begin(); it != r.terms.end();)
        it = it->second.first == 0 && it->second.second == 0 ? r.terms.erase(it) : std::next(it);
    return r.terms.empty() ? freeValue() : r;
}

Value multiplied(const Value& a, const Value& b)
{
    if (a.kind == Value::free && b.kind == Value::free)
        return a.known && b.known ? knownNumber(a.number * b.number) : freeValue();
    if (a.kind == Value::linear && b.kind == Value::free && b.known)
        return scaled(a, b.number);
    if (b.kind == Value::linear && a.kind == Value::free && a.known)
        return scaled(b, a.number);
    return combined(a, b);
}

Value divided(const Value& a, const Value& b)
{
    if (a.kind == Value::free && b.kind == Value::free)
        return a.known && b.known && b.number != 0 ? knownNumber(a.number / b.number) : freeValue();
    if (a.kind == Value::linear && b.kind == Value::free && b.known && b.number != 0)
        return scaled(a, 1 / b.number);
    return combined(a, b);
}

// The slots a section stores into and a later read gives back: inputs, temporaries, locals and
// sub variables, by the store kind and index.
using Slots = std::map<std::pair<int, int>, Value>;

int slotKindOfPush(int source)
{
    switch (source) {
    case pushInput: return ByteCode::KindInput;
    case pushTemporary: return ByteCode::KindTemporary;
    case pushLocal: return ByteCode::KindLocal;
    case pushSubVariable: return ByteCode::KindSubVariable;
    default: return -1;
    }
}

struct Reading {
    Dependence equations = Dependence::none; // over the equations stored
    bool apart = false;                      // an equation or a condition reads them apart
};

// One pass over a section in the order of its code, which holds both branches of every %IF
// (statements leave the stack empty, and a jump goes to the start of a statement); a jump whose
// target the pass reaches with another stack depth is not followed, and counts as reading apart.
Reading follow(const RDecodedSection& section, const std::vector<double>& literals, Slots& slots,
               bool& changed)
{
    Reading reading;
    const std::vector<RInstruction>& code = section.code;
    std::vector<Value> stack;
    std::map<std::size_t, std::size_t> depthAt; // jump targets and the depth jumped with
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (const auto it = depthAt.find(i); it != depthAt.end() && it->second != stack.size())
            reading.apart = true;
        const RInstruction& in = code[i];
        int pops = 0, pushes = 0;
        if (!stackEffect(code, i, literals, pops, pushes) || pops > static_cast<int>(stack.size())) {
            reading.apart = true;
            return reading;
        }
        if (in.opcode == ByteCode::OpPush) {
            Value v;
            if (in.operand == pushLiteral && in.index >= 0
                && static_cast<std::size_t>(in.index) < literals.size())
                v = knownNumber(literals[static_cast<std::size_t>(in.index)]);
            else if (in.operand == pushD2dx2 || in.operand == pushD2dy2) {
                v = of(Value::linear);
                v.terms[in.index] = in.operand == pushD2dx2 ? std::pair(1.0, 0.0) : std::pair(0.0, 1.0);
            } else if (const int kind = slotKindOfPush(in.operand); kind >= 0) {
                const auto it = slots.find({kind, in.index});
                if (it != slots.end())
                    v = it->second;
            }
            stack.push_back(std::move(v));
            continue;
        }
        if (ByteCode::isOperator(in.opcode)) {
            const Value b = std::move(stack.back());
            stack.pop_back();
            Value& a = stack.back();
            switch (in.opcode) {
            case ByteCode::OpAdd: a = added(a, b, false); break;
            case ByteCode::OpSub: a = added(a, b, true); break;
            case ByteCode::OpMul: a = multiplied(a, b); break;
            case ByteCode::OpDiv: a = divided(a, b); break;
            default: a = combined(a, b); break;
            }
            continue;
        }
        if (in.opcode == ByteCode::OpStore) {
            const Value v = std::move(stack.back());
            stack.pop_back();
            if (in.operand == ByteCode::KindEquation) {
                reading.equations = std::max(reading.equations, dependence(v));
            } else if (in.operand == ByteCode::KindInput || in.operand == ByteCode::KindTemporary
                       || in.operand == ByteCode::KindLocal
                       || in.operand == ByteCode::KindSubVariable) {
                auto [it, isNew] = slots.try_emplace({in.operand, in.index}, v);
                const Value joined = isNew ? v : join(it->second, v);
                if (isNew || !(joined == it->second)) {
                    it->second = joined;
                    changed = true;
                }
            }
            continue;
        }
        if (in.opcode == ByteCode::OpJumpIfFalse || in.opcode == ByteCode::OpJumpRelativeIfFalse) {
            if (dependence(stack.back()) == Dependence::apart)
                reading.apart = true;
            stack.pop_back();
        }
        if (in.opcode == ByteCode::OpJump || in.opcode == ByteCode::OpJumpIfFalse
            || in.opcode == ByteCode::OpJumpRelative || in.opcode == ByteCode::OpJumpRelativeIfFalse) {
            const std::size_t target = static_cast<std::size_t>(in.target);
            if (target <= i)
                reading.apart = true; // a loop: not followed
            else
                depthAt[target] = stack.size();
            continue;
        }
        // A call: its result depends on its arguments; print and directives only pop.
        Value result;
        for (int k = 0; k < pops; ++k) {
            result = combined(result, stack.back());
            stack.pop_back();
        }
        for (int k = 0; k < pushes; ++k)
            stack.push_back(result);
    }
    if (const auto it = depthAt.find(code.size()); it != depthAt.end() && it->second != stack.size())
        reading.apart = true;
    if (reading.equations == Dependence::apart)
        reading.apart = true;
    return reading;
}

} // namespace

RLaplacianUse laplacianUse(const std::array<RDecodedSection, 5>& sections,
                           const std::vector<double>& literals)
{
    Slots slots;
    RLaplacianUse use;
    // Until what the slots hold settles: each pass can only move a slot up its three states.
    for (int pass = 0; pass < 16; ++pass) {
        bool changed = false;
        use = {};
        for (std::size_t s = 0; s < sections.size(); ++s) {
            const Reading r = follow(sections[s], literals, slots, changed);
            use.readApart = use.readApart || r.apart;
            if (s == ByteCode::SectionEquation && r.equations == Dependence::sum)
                use.equationReadsSum = true;
        }
        if (!changed)
            return use;
    }
    use.readApart = true;
    return use;
}
