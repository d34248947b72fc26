// engine/calls.hpp: what turns an entry of engine/platform_calls.inc into C++: its arguments as
// a declaration (with their defaults), as a definition's parameters, or as the names passed on.
#pragma once

#define GV_CAT_(a, b) a##b
#define GV_CAT(a, b) GV_CAT_(a, b)

/// How many arguments (up to 10).
#define GV_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, n, ...) n
#define GV_COUNT(...) GV_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)

/// f applied to each of the arguments (each a parenthesised group), separated by commas.
#define GV_MAP(f, ...) GV_CAT(GV_MAP_, GV_COUNT(__VA_ARGS__))(f __VA_OPT__(, ) __VA_ARGS__)
#define GV_MAP_0(f)
#define GV_MAP_1(f, a) f a
#define GV_MAP_2(f, a, ...) f a, GV_MAP_1(f, __VA_ARGS__)
#define GV_MAP_3(f, a, ...) f a, GV_MAP_2(f, __VA_ARGS__)
#define GV_MAP_4(f, a, ...) f a, GV_MAP_3(f, __VA_ARGS__)
#define GV_MAP_5(f, a, ...) f a, GV_MAP_4(f, __VA_ARGS__)
#define GV_MAP_6(f, a, ...) f a, GV_MAP_5(f, __VA_ARGS__)
#define GV_MAP_7(f, a, ...) f a, GV_MAP_6(f, __VA_ARGS__)
#define GV_MAP_8(f, a, ...) f a, GV_MAP_7(f, __VA_ARGS__)
#define GV_MAP_9(f, a, ...) f a, GV_MAP_8(f, __VA_ARGS__)
#define GV_MAP_10(f, a, ...) f a, GV_MAP_9(f, __VA_ARGS__)

/// One argument, (type, name) or (type, name, default): declared, defined, passed on.
#define GV_ARG_DECL(type, name, ...) type name __VA_OPT__(= __VA_ARGS__)
#define GV_ARG_DEF(type, name, ...) type name
#define GV_ARG_NAME(type, name, ...) name
#define GV_ARG_TYPE(type, name, ...) type

/// An entry's arguments as an interface declares them, as an override defines them, as passed on.
#define GV_DECLARED(...) GV_MAP(GV_ARG_DECL, __VA_ARGS__)
#define GV_DEFINED(...) GV_MAP(GV_ARG_DEF, __VA_ARGS__)
#define GV_PASSED(...) GV_MAP(GV_ARG_NAME, __VA_ARGS__)
#define GV_UNNAMED(...) GV_MAP(GV_ARG_TYPE, __VA_ARGS__)

/// The parts of an entry's recording group, (Kind[, Tag, number, "name"]) or (Told[, Handle, argument]).
#define GV_REC_KIND(kind, ...) kind

/// The declaration of an interface's call: pure virtual.
#define GV_PURE_CALL(ret, name, qual, rec, ...) virtual ret name(GV_DECLARED(__VA_ARGS__)) qual = 0;
/// The declaration of a backend's implementation of a call.
#define GV_OVERRIDE_CALL(ret, name, qual, rec, ...) ret name(GV_DEFINED(__VA_ARGS__)) qual override;
