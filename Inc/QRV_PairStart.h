#pragma once
// A dual start is one start of two sites, answered once: by the pair's result, or by a refusal that tells the
// handler neither module ran. So the main program takes it in one step, for both sites or for neither, and no
// close or stop can come between the two. The handler-link library looks the export up by name; a program
// without it is not offered pairs: the library refuses them.

inline constexpr char kExportPlatformStartPairName[] = "ExportPlatformStartPair";
// 0 when both sites took the start (or kept it for after their current run), negative when neither did.
using ExportPlatformStartPair_Fn = int (*)(int leftSite, int leftUsb, int rightSite, int rightUsb, int server,
                                           int overrideFlag);
