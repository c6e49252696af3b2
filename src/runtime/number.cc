#include "src/runtime/number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace klampakt {
namespace {

// The last decimal digit of `n`.
std::uint8_t DigitOf(std::uint32_t n) { return static_cast<std::uint8_t>(n % 10); }

// The exact decimal value of a float is a whole number N times 10^-k, with N
// = m * 5^k for a negative binary exponent -k, or m * 2^e otherwise. N is
// held in base-1e9 limbs, least significant first: at most 2^24 * 5^149,
// which needs 13 of them.
class Decimal {
 public:
  explicit Decimal(std::uint32_t m) : limbs_{m}, size_(1) {}

  void MultiplyByPowerOf2(int e) {
    for (; e > 0; e -= 29) Multiply(std::uint32_t{1} << std::min(e, 29));
  }
  void MultiplyByPowerOf5(int k) {
    constexpr std::uint32_t kPow5[14] = {1,       5,        25,        125,       625,
                                         3125,    15625,    78125,     390625,    1953125,
                                         9765625, 48828125, 244140625, 1220703125};
    for (; k > 0; k -= 13) Multiply(kPow5[std::min(k, 13)]);
  }

  // Writes the first 17 significant digits (zeros past the last one) and
  // returns how many digits N has.
  int LeadingDigits(std::uint8_t (&out)[17]) const {
    std::uint8_t top[9];
    int top_digits = 0;
    for (std::uint32_t t = limbs_[size_ - 1]; t != 0; t /= 10) top[top_digits++] = DigitOf(t);
    const int total = top_digits + 9 * (size_ - 1);
    int n = 0;
    while (top_digits > 0 && n < 17) out[n++] = top[--top_digits];
    for (int i = size_ - 2; i >= 0 && n < 17; --i) {
      std::uint32_t limb = limbs_[i];
      std::uint8_t digits[9];
      for (int d = 8; d >= 0; --d, limb /= 10) digits[d] = DigitOf(limb);
      for (int d = 0; d < 9 && n < 17; ++d) out[n++] = digits[d];
    }
    std::fill(out + n, out + 17, std::uint8_t{0});
    return total;
  }

 private:
  static constexpr std::uint32_t kBase = 1000000000;

  void Multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs_[size_++] = static_cast<std::uint32_t>(carry % kBase);
  }

  std::uint32_t limbs_[14];
  int size_;
};

// Adds one unit to the last of `count` digits; true when it carries out of
// the first (all nines), leaving them all zero.
bool RoundUp(std::uint8_t* digits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] < 9) {
      ++digits[i];
      return false;
    }
    digits[i] = 0;
  }
  return true;
}

void Append(NumberText& text, char c) { text.data[text.size++] = c; }

void AppendDigit(NumberText& text, int digit) { Append(text, static_cast<char>('0' + digit)); }

// |value| = 0.d[0] d[1] d[2] ... x 10^point, d[0] not zero; `count` digits
// are significant once rounded.
struct Digits {
  std::uint8_t d[17];
  int point = 0;
  int count = 17;
};

// The first 17 significant digits of a value that is not zero, exactly.
Digits ExactDigits(Number value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t m = bits & 0x7FFFFF;
  int e = -149;
  if (biased != 0) {
    m |= 0x800000;
    e = biased - 150;
  }
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;

  Decimal exact(m);
  if (e >= 0) {
    exact.MultiplyByPowerOf2(e);
  } else {
    exact.MultiplyByPowerOf5(-e);
  }
  Digits digits;
  digits.point = exact.LeadingDigits(digits.d) - std::max(-e, 0);
  return digits;
}

// To `count` significant digits, half up: halves go away from zero.
void RoundHalfUp(Digits& digits, int count) {
  if (digits.d[count] >= 5 && RoundUp(digits.d, count)) {
    digits.d[0] = 1;
    ++digits.point;
  }
  digits.count = count;
  while (digits.d[digits.count - 1] == 0) --digits.count;
}

// ".000123", "123.45", "1234500".
void AppendPositional(NumberText& text, const Digits& digits) {
  if (digits.point <= 0) {
    Append(text, '.');
    for (int i = 0; i < -digits.point; ++i) Append(text, '0');
    for (int i = 0; i < digits.count; ++i) AppendDigit(text, digits.d[i]);
    return;
  }
  for (int i = 0; i < std::max(digits.count, digits.point); ++i) {
    if (i == digits.point) Append(text, '.');
    AppendDigit(text, i < digits.count ? digits.d[i] : 0);
  }
}

// "1.234568E+08", "1E-09".
void AppendScientific(NumberText& text, const Digits& digits) {
  AppendDigit(text, digits.d[0]);
  if (digits.count > 1) {
    Append(text, '.');
    for (int i = 1; i < digits.count; ++i) AppendDigit(text, digits.d[i]);
  }
  const int x = digits.point - 1;
  Append(text, 'E');
  Append(text, x < 0 ? '-' : '+');
  AppendDigit(text, std::abs(x) / 10);
  AppendDigit(text, std::abs(x) % 10);
}

}  // namespace

Number FromLength(std::uint64_t length) {
  // The conversion rounds to nearest, ties to even, over all 64 bits.
  return static_cast<Number>(length);
}

NumberText FormatNumber(Number value) {
  NumberText text;
  if (value == 0) {
    Append(text, ' ');
    Append(text, '0');
    return text;
  }
  Append(text, std::signbit(value) ? '-' : ' ');
  Digits digits = ExactDigits(value);
  // 16 significant digits, then 7.
  RoundHalfUp(digits, 16);
  RoundHalfUp(digits, 7);
  const int exponent = digits.point - digits.count;  // power of ten of the last digit
  if (std::abs(exponent) <= 7 && digits.point <= 7) {
    AppendPositional(text, digits);
  } else {
    AppendScientific(text, digits);
  }
  return text;
}

NumberText NumberItem(Number value) {
  NumberText text = FormatNumber(value);
  Append(text, ' ');
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

int NearestWhole(long double value) {
  const long double whole = std::nearbyint(value);
  return static_cast<int>(std::clamp(whole, -32768.0L, 32767.0L));
}

int CentredColumn(long double length) { return NearestWhole(40.0L - length / 2.0L); }

}  // namespace klampakt
