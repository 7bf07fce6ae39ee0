/*
 * Declares the Windows adapter query, which fills a list using a buffer of the caller's chosen
 * size.
 */
#pragma once
#include "platform/network.h"

namespace zavo::platform::win32 {

class Win32Network final : public Network {
 public:
  AdapterAddresses get_adapters_addresses(std::uint32_t family, std::uint32_t flags,
                                          std::uint32_t buffer_size) override;
};

}  // namespace zavo::platform::win32
