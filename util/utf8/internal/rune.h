// Single Unicode code points ("runes") and NUL-terminated UTF-8 and rune
// strings: decoding and encoding one character, lengths and searches, and
// classification and case mapping by sorted tables (Unicode 6.1).

#ifndef UTIL_UTF8_INTERNAL_RUNE_H_
#define UTIL_UTF8_INTERNAL_RUNE_H_

#include <cstdint>

typedef int32_t Rune;

enum {
  UTFmax = 4,            // bytes of the longest character
  Runesync = 0x80,       // below this a byte stands for itself
  Runeself = 0x80,       // below this a rune is one byte
  Runeerror = 0xFFFD,    // decoding error
  Runemax = 0x10FFFF,    // largest code point
};

// Decodes the character at s, reading at most 4 bytes and never past a
// byte that is not a continuation byte. Returns the bytes it covers.
int chartorune(Rune* r, const char* s);
// Decodes the character at s from at most n bytes: the rune and its length,
// U+FFFD and 1 for an ill-formed character, U+FFFD and 0 when n bytes do not
// hold a whole character.
int charntorune(Rune* r, const char* s, int n);
// charntorune, telling a decoded U+FFFD (3 bytes) from an error.
bool isvalidcharntorune(const char* s, int n, Rune* r, int* consumed);
// Encodes *r (values above U+10FFFF, or negative, as U+FFFD); returns bytes.
int runetochar(char* s, const Rune* r);
int runelen(Rune r);
int runenlen(const Rune* r, int n);
// Whether n bytes hold the whole character starting at s.
bool fullrune(const char* s, int n);

int utflen(const char* s);
int utfnlen(const char* s, long n);
const char* utfrune(const char* s, Rune c);
const char* utfrrune(const char* s, Rune c);
const char* utfutf(const char* s1, const char* s2);
// Copies `from` into [to, e), never splitting a character; returns the
// position of the NUL written (to itself when to >= e).
char* utfecpy(char* to, char* e, const char* from);

int runestrlen(const Rune* s);
Rune* runestrcpy(Rune* s1, const Rune* s2);
Rune* runestrcat(Rune* s1, const Rune* s2);
Rune* runestrncpy(Rune* s1, const Rune* s2, long n);
Rune* runestrncat(Rune* s1, const Rune* s2, long n);
Rune* runestrecpy(Rune* s1, Rune* es1, const Rune* s2);
int runestrcmp(const Rune* s1, const Rune* s2);
int runestrncmp(const Rune* s1, const Rune* s2, long n);
const Rune* runestrchr(const Rune* s, Rune c);
const Rune* runestrrchr(const Rune* s, Rune c);
const Rune* runestrstr(const Rune* s1, const Rune* s2);
// A copy in malloc'ed memory (release with free), or null.
Rune* runestrdup(const Rune* s);

bool isspacerune(Rune c);
bool isdigitrune(Rune c);
bool isideographicrune(Rune c);
bool isalpharune(Rune c);
bool isupperrune(Rune c);
bool islowerrune(Rune c);
bool istitlerune(Rune c);
Rune toupperrune(Rune c);
Rune tolowerrune(Rune c);
Rune totitlerune(Rune c);

// The generated tables: ranges (low, high), alternating ranges (low, high;
// every other code point from low), singles, case triples (low, high,
// 1048576 + delta) and case pairs (rune, 1048576 + delta). Sizes count
// records.
#define UTF8_RUNE_TABLE(name) \
  extern const Rune name[];   \
  extern const int name##_size;
UTF8_RUNE_TABLE(__isspacer)
UTF8_RUNE_TABLE(__isideographicr)
UTF8_RUNE_TABLE(__isdigitr)
UTF8_RUNE_TABLE(__isalphar)
UTF8_RUNE_TABLE(__isalphas)
UTF8_RUNE_TABLE(__isupperr)
UTF8_RUNE_TABLE(__isupperp)
UTF8_RUNE_TABLE(__isuppers)
UTF8_RUNE_TABLE(__islowerr)
UTF8_RUNE_TABLE(__islowerp)
UTF8_RUNE_TABLE(__islowers)
UTF8_RUNE_TABLE(__istitler)
UTF8_RUNE_TABLE(__istitlep)
UTF8_RUNE_TABLE(__istitles)
UTF8_RUNE_TABLE(__toupperr)
UTF8_RUNE_TABLE(__toupperp)
UTF8_RUNE_TABLE(__touppers)
UTF8_RUNE_TABLE(__tolowerr)
UTF8_RUNE_TABLE(__tolowerp)
UTF8_RUNE_TABLE(__tolowers)
UTF8_RUNE_TABLE(__totitler)
UTF8_RUNE_TABLE(__totitlep)
UTF8_RUNE_TABLE(__totitles)
#undef UTF8_RUNE_TABLE

#endif  // UTIL_UTF8_INTERNAL_RUNE_H_
