#pragma once

// The registry functions the dialog framework's profile calls. The registry is a file store (see
// Win32_ProfileStore.h): keys below HKEY_CURRENT_USER\Software\<company>\<application> live in one file per
// application, one section per key below it. Creating a key touches no file; a key exists on disk once it holds
// a value.

#include "windows.h"

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// subKey: components separated by '\'. The handle belongs to the caller until RegCloseKey.
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     void* security, HKEY* result, DWORD* disposition);

// With data null answers the needed size in *size; a size too small answers ERROR_MORE_DATA with the needed size.
// REG_SZ sizes count the terminator.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// Written to disk before it returns (temporary file, then rename), or inside a batch when the outermost batch
// ends (Win32_ProfileBatch.h). REG_SZ data ends at its first NUL.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

LONG RegCloseKey(HKEY key);
