// SPDX-License-Identifier: GPL-3.0-or-later
/* The calling convention of the image library (libSnapform.so on Linux, Snapform.dll on Windows,
 * libSnapform.dylib on macOS), loaded at run time from the program's folder. Plain C, the
 * platform's default calling convention; every string is a NUL-terminated file name in the
 * platform's narrow encoding. Strings handed to the library stay valid during the call only.
 *
 * A library exports these two functions by name:
 *
 *   int ConvertImage(const char* sourceImage, const char* targetFile);
 *       Converts a memory image for the RZ-20 and writes it to targetFile. Non-zero on success.
 *
 *   int CreateHeaders(const char* textFile, SnapformFindFile findFile,
 *                     SnapformTargetPath targetPath, void* context);
 *       Reads the description in textFile and writes a BASIC source. Returns less than 1 on
 *       failure, 1 when an RZ-20 source (B20) was written, 2 or more for a QX-60 source (B60).
 *       The two callbacks locate files as the program does (redirection rules); pass context
 *       back to them unchanged.
 */
#ifndef VEXIL_CONVERT_SNAPFORM_ABI_H
#define VEXIL_CONVERT_SNAPFORM_ABI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Finds an existing file: writes its full name (NUL-terminated, cut to fullNameSize) and
 * returns non-zero when found; returns 0 otherwise. */
typedef int (*SnapformFindFile)(void* context, const char* name, char* fullName,
                                size_t fullNameSize);

/* Where a new file of that name goes: writes the full name (NUL-terminated, cut to
 * fullNameSize) and returns the length of the whole name, or 0 on failure. */
typedef size_t (*SnapformTargetPath)(void* context, const char* name, char* fullName,
                                     size_t fullNameSize);

typedef int (*SnapformConvertImage)(const char* sourceImage, const char* targetFile);
typedef int (*SnapformCreateHeaders)(const char* textFile, SnapformFindFile findFile,
                                     SnapformTargetPath targetPath, void* context);

#ifdef __cplusplus
}
#endif

#endif
