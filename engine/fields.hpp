// engine/fields.hpp: named fields of a kind, listed once, read and written by
// the driver's dump and set and by debug tools.
#pragma once
#include "engine/value.hpp"
#include <string>
#include <vector>

namespace gv {

/// A checked handle to an entity: its id, or 0 for none. Resolve it with
/// World::get<T>(ref); it yields nullptr once the entity is gone.
struct Ref {
    long id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const Ref&) const = default;
};

/// Visits each named field of an entity or of the global record. A kind's
/// fields(v) lists its base kind's fields first, then its own.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void operator()(const char* name, double& v) = 0;
    virtual void operator()(const char* name, int& v) = 0;
    virtual void operator()(const char* name, std::string& v) = 0;
    virtual void operator()(const char* name, Value& v) = 0;
    virtual void operator()(const char* name, Ref& v) = 0;
    virtual void operator()(const char* name, std::vector<double>& v) = 0;
    /// A list whose entries are numbers or texts. A visitor that does not read such lists
    /// may leave this as it is.
    virtual void operator()(const char* name, std::vector<Value>& v) {
        (void)name;
        (void)v;
    }
};

/// A record of named fields (entities and the global state are both).
class FieldSet {
public:
    virtual ~FieldSet() = default;
    virtual void fields(FieldVisitor&) {}
};

}  // namespace gv
