// waveOutOpen with the length of the format record known. The API form cannot say how many bytes
// the record holds (the WAVE reader passes its format chunk exactly as read), so waveOutOpen asks
// the kernel for the size of the local block the record lies in and comes here with it.
#pragma once

#include <cstddef>

#include <mmsystem.h>

namespace tl::mmsystem {

// For a record that lies in no local block: the caller vouches for as many bytes as its tag needs.
constexpr size_t kFormatRecordTrustCaller = static_cast<size_t>(-1);

MMRESULT waveOutOpenSized(HWAVEOUT* handleOut, UINT deviceId, const WAVEFORMAT* format, size_t formatBytes,
                          DWORD callback, DWORD flags);

}  // namespace tl::mmsystem
