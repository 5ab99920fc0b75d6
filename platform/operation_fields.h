#pragma once
// The field names of an operation record, read from the compiler: each field's address inside a probe object
// is passed as a template argument, and the compiler's own text of the function signature names the field.
// Works for aggregates of up to kMaxOperationFields fields (operation records hold function pointers only).
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

constexpr size_t kMaxOperationFields = 48;

namespace operation_fields_detail {

// A value-initialised record whose fields' addresses are constant.
template <typename Ops>
inline constexpr Ops kProbe{};

// The fields of a record of N fields as a tuple of references.
template <size_t N>
struct Tie;

#define VMR_FIELDS_1 f0
#define VMR_FIELDS_2 VMR_FIELDS_1, f1
#define VMR_FIELDS_3 VMR_FIELDS_2, f2
#define VMR_FIELDS_4 VMR_FIELDS_3, f3
#define VMR_FIELDS_5 VMR_FIELDS_4, f4
#define VMR_FIELDS_6 VMR_FIELDS_5, f5
#define VMR_FIELDS_7 VMR_FIELDS_6, f6
#define VMR_FIELDS_8 VMR_FIELDS_7, f7
#define VMR_FIELDS_9 VMR_FIELDS_8, f8
#define VMR_FIELDS_10 VMR_FIELDS_9, f9
#define VMR_FIELDS_11 VMR_FIELDS_10, f10
#define VMR_FIELDS_12 VMR_FIELDS_11, f11
#define VMR_FIELDS_13 VMR_FIELDS_12, f12
#define VMR_FIELDS_14 VMR_FIELDS_13, f13
#define VMR_FIELDS_15 VMR_FIELDS_14, f14
#define VMR_FIELDS_16 VMR_FIELDS_15, f15
#define VMR_FIELDS_17 VMR_FIELDS_16, f16
#define VMR_FIELDS_18 VMR_FIELDS_17, f17
#define VMR_FIELDS_19 VMR_FIELDS_18, f18
#define VMR_FIELDS_20 VMR_FIELDS_19, f19
#define VMR_FIELDS_21 VMR_FIELDS_20, f20
#define VMR_FIELDS_22 VMR_FIELDS_21, f21
#define VMR_FIELDS_23 VMR_FIELDS_22, f22
#define VMR_FIELDS_24 VMR_FIELDS_23, f23
#define VMR_FIELDS_25 VMR_FIELDS_24, f24
#define VMR_FIELDS_26 VMR_FIELDS_25, f25
#define VMR_FIELDS_27 VMR_FIELDS_26, f26
#define VMR_FIELDS_28 VMR_FIELDS_27, f27
#define VMR_FIELDS_29 VMR_FIELDS_28, f28
#define VMR_FIELDS_30 VMR_FIELDS_29, f29
#define VMR_FIELDS_31 VMR_FIELDS_30, f30
#define VMR_FIELDS_32 VMR_FIELDS_31, f31
#define VMR_FIELDS_33 VMR_FIELDS_32, f32
#define VMR_FIELDS_34 VMR_FIELDS_33, f33
#define VMR_FIELDS_35 VMR_FIELDS_34, f34
#define VMR_FIELDS_36 VMR_FIELDS_35, f35
#define VMR_FIELDS_37 VMR_FIELDS_36, f36
#define VMR_FIELDS_38 VMR_FIELDS_37, f37
#define VMR_FIELDS_39 VMR_FIELDS_38, f38
#define VMR_FIELDS_40 VMR_FIELDS_39, f39
#define VMR_FIELDS_41 VMR_FIELDS_40, f40
#define VMR_FIELDS_42 VMR_FIELDS_41, f41
#define VMR_FIELDS_43 VMR_FIELDS_42, f42
#define VMR_FIELDS_44 VMR_FIELDS_43, f43
#define VMR_FIELDS_45 VMR_FIELDS_44, f44
#define VMR_FIELDS_46 VMR_FIELDS_45, f45
#define VMR_FIELDS_47 VMR_FIELDS_46, f46
#define VMR_FIELDS_48 VMR_FIELDS_47, f47
#define VMR_FIELD_TIE(N)                          \
  template <>                                     \
  struct Tie<N> {                                 \
    template <typename Ops>                       \
    static constexpr auto Of(const Ops& record) { \
      const auto& [VMR_FIELDS_##N] = record;      \
      return std::tie(VMR_FIELDS_##N);            \
    }                                             \
  };
VMR_FIELD_TIE(1)
VMR_FIELD_TIE(2)
VMR_FIELD_TIE(3)
VMR_FIELD_TIE(4)
VMR_FIELD_TIE(5)
VMR_FIELD_TIE(6)
VMR_FIELD_TIE(7)
VMR_FIELD_TIE(8)
VMR_FIELD_TIE(9)
VMR_FIELD_TIE(10)
VMR_FIELD_TIE(11)
VMR_FIELD_TIE(12)
VMR_FIELD_TIE(13)
VMR_FIELD_TIE(14)
VMR_FIELD_TIE(15)
VMR_FIELD_TIE(16)
VMR_FIELD_TIE(17)
VMR_FIELD_TIE(18)
VMR_FIELD_TIE(19)
VMR_FIELD_TIE(20)
VMR_FIELD_TIE(21)
VMR_FIELD_TIE(22)
VMR_FIELD_TIE(23)
VMR_FIELD_TIE(24)
VMR_FIELD_TIE(25)
VMR_FIELD_TIE(26)
VMR_FIELD_TIE(27)
VMR_FIELD_TIE(28)
VMR_FIELD_TIE(29)
VMR_FIELD_TIE(30)
VMR_FIELD_TIE(31)
VMR_FIELD_TIE(32)
VMR_FIELD_TIE(33)
VMR_FIELD_TIE(34)
VMR_FIELD_TIE(35)
VMR_FIELD_TIE(36)
VMR_FIELD_TIE(37)
VMR_FIELD_TIE(38)
VMR_FIELD_TIE(39)
VMR_FIELD_TIE(40)
VMR_FIELD_TIE(41)
VMR_FIELD_TIE(42)
VMR_FIELD_TIE(43)
VMR_FIELD_TIE(44)
VMR_FIELD_TIE(45)
VMR_FIELD_TIE(46)
VMR_FIELD_TIE(47)
VMR_FIELD_TIE(48)
#undef VMR_FIELD_TIE
#undef VMR_FIELDS_1
#undef VMR_FIELDS_2
#undef VMR_FIELDS_3
#undef VMR_FIELDS_4
#undef VMR_FIELDS_5
#undef VMR_FIELDS_6
#undef VMR_FIELDS_7
#undef VMR_FIELDS_8
#undef VMR_FIELDS_9
#undef VMR_FIELDS_10
#undef VMR_FIELDS_11
#undef VMR_FIELDS_12
#undef VMR_FIELDS_13
#undef VMR_FIELDS_14
#undef VMR_FIELDS_15
#undef VMR_FIELDS_16
#undef VMR_FIELDS_17
#undef VMR_FIELDS_18
#undef VMR_FIELDS_19
#undef VMR_FIELDS_20
#undef VMR_FIELDS_21
#undef VMR_FIELDS_22
#undef VMR_FIELDS_23
#undef VMR_FIELDS_24
#undef VMR_FIELDS_25
#undef VMR_FIELDS_26
#undef VMR_FIELDS_27
#undef VMR_FIELDS_28
#undef VMR_FIELDS_29
#undef VMR_FIELDS_30
#undef VMR_FIELDS_31
#undef VMR_FIELDS_32
#undef VMR_FIELDS_33
#undef VMR_FIELDS_34
#undef VMR_FIELDS_35
#undef VMR_FIELDS_36
#undef VMR_FIELDS_37
#undef VMR_FIELDS_38
#undef VMR_FIELDS_39
#undef VMR_FIELDS_40
#undef VMR_FIELDS_41
#undef VMR_FIELDS_42
#undef VMR_FIELDS_43
#undef VMR_FIELDS_44
#undef VMR_FIELDS_45
#undef VMR_FIELDS_46
#undef VMR_FIELDS_47
#undef VMR_FIELDS_48

// A field's address, wrapped in a class so that every compiler takes it as a template argument.
template <typename P>
struct Address {
  P pointer;
};
template <typename P>
constexpr Address<P> AddressOf(P pointer) {
  return {pointer};
}

// The compiler's text of this function's signature ends its template argument with the field's name:
// "...::Ops::FieldName)}" or "...value.FieldName}".
std::string_view FieldNameInSignature(std::string_view signature);

template <auto FieldAddress>
std::string_view FieldName() {
  return FieldNameInSignature(__PRETTY_FUNCTION__);
}

template <typename Ops, size_t... I>
std::array<std::string_view, sizeof...(I)> Names(std::index_sequence<I...>) {
  return {FieldName<AddressOf(&std::get<I>(Tie<sizeof...(I)>::Of(kProbe<Ops>)))>()...};
}

}  // namespace operation_fields_detail

// The names of the record's fields in their order; N is the record's number of fields.
template <typename Ops, size_t N>
const std::array<std::string_view, N>& OperationFieldNames() {
  static_assert(N >= 1 && N <= kMaxOperationFields, "an operation record of more fields than can be named");
  static const std::array<std::string_view, N> names =
      operation_fields_detail::Names<Ops>(std::make_index_sequence<N>{});
  return names;
}
