#include "numerics/number_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t pow5_25 = 298023223876953125ull;  // 5^25
constexpr std::uint64_t ten19 = 10000000000000000000ull;

// Writes exactly `width` decimal digits of v (v < 10^width) into out.
void put_digits(std::uint64_t v, char* out, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// Writes n in decimal with at least `min_digits` digits; returns the count.
std::size_t put_u128(u128 n, char* out, int min_digits) {
  // Split into base-10^19 limbs, most significant first.
  std::uint64_t limbs[3];
  int count = 0;
  do {
    limbs[count++] = static_cast<std::uint64_t>(n % ten19);
    n /= ten19;
  } while (n != 0);
  char digits[64];
  std::size_t len = 0;
  // Leading limb without leading zeros.
  char head[20];
  int head_len = 0;
  std::uint64_t top = limbs[count - 1];
  do {
    head[head_len++] = static_cast<char>('0' + top % 10);
    top /= 10;
  } while (top != 0);
  for (int i = head_len - 1; i >= 0; --i) digits[len++] = head[i];
  for (int l = count - 2; l >= 0; --l) {
    put_digits(limbs[l], digits + len, 19);
    len += 19;
  }
  std::size_t pad = len < static_cast<std::size_t>(min_digits) ? min_digits - len : 0;
  std::memset(out, '0', pad);
  std::memcpy(out + pad, digits, len);
  return pad + len;
}

}  // namespace

std::size_t format_fixed25(double x, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((1ull << 52) - 1);

  // Non-finite values and magnitudes of 2^40 and above are rare in the data:
  // leave them to the C library.
  if (biased == 0x7ff || biased >= 1023 + 40) {
    int n = std::snprintf(out, format_fixed25_max, "%+.25f", x);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }

  std::uint64_t mantissa;
  int exponent;  // x = mantissa * 2^exponent
  if (biased == 0) {
    mantissa = fraction;
    exponent = -1074;
  } else {
    mantissa = fraction | (1ull << 52);
    exponent = biased - 1075;
  }

  // N = x * 10^25 = mantissa * 5^25 * 2^(exponent + 25), rounded half to even.
  u128 product = static_cast<u128>(mantissa) * pow5_25;  // below 2^112
  const int shift = exponent + 25;
  u128 n;
  if (shift >= 0) {
    n = product << shift;  // x < 2^40 keeps this below 2^124
  } else {
    const int right = -shift;
    if (right >= 120) {
      n = 0;  // product < 2^112, so the value is below one half
    } else {
      n = product >> right;
      const u128 remainder = product - (n << right);
      const u128 half = static_cast<u128>(1) << (right - 1);
      if (remainder > half || (remainder == half && (n & 1) != 0)) ++n;
    }
  }

  char* p = out;
  *p++ = negative ? '-' : '+';
  char digits[64];
  std::size_t len = put_u128(n, digits, 26);
  std::size_t integer_len = len - 25;
  std::memcpy(p, digits, integer_len);
  p += integer_len;
  *p++ = '.';
  std::memcpy(p, digits + integer_len, 25);
  p += 25;
  return static_cast<std::size_t>(p - out);
}
