#pragma once

namespace palven::updates
{
/** The maker's update service, which the editor hands to the checker. The service's host is not settled
    yet: until it is, the address lies under the reserved ".example" domain, which never resolves, so every
    check fails quietly and backs off. */
inline constexpr const char* updateEndpoint = "https://updates.palvenaudio.example/api/updates";
} // namespace palven::updates
