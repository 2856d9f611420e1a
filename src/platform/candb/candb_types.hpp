// C-compatible structures and codes of the CAN database manager. Positions in the comments are
// those of a 32-bit build; a 64-bit build keeps the order with native pointer width.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CANDB_NAME_SIZE = 33,       /* names: 32 characters and the terminating zero */
  CANDB_UNIT_SIZE = 36,       /* units: 35 bytes and the terminating zero */
  CANDB_DB_NAME_SIZE = 33,    /* size of the buffer that receives a database name */
  CANDB_MAX_MESSAGE_SIZE = 64 /* largest message length in bytes (CAN FD frame) */
};

/* Result codes of every manager call. */
typedef enum CANdbError {
  CANDB_OK = 0,
  CANDB_ERR_INVALID_ARGUMENT = 1, /* null pointer, unknown flag bit, text too long for its field */
  CANDB_ERR_FILE_OPEN = 2,        /* the file cannot be opened or read */
  CANDB_ERR_FILE_WRITE = 3,       /* the file cannot be written; an existing file is left alone */
  CANDB_ERR_EMPTY_FILE = 4,       /* the file holds nothing but white space */
  CANDB_ERR_SYNTAX = 5,           /* malformed statement, bad character, unterminated string */
  CANDB_ERR_RANGE = 6,            /* a number outside the range of its field */
  CANDB_ERR_TOO_LONG = 7,         /* a name or unit longer than its field */
  CANDB_ERR_DUPLICATE = 8,        /* message, signal, node, table or attribute defined twice */
  CANDB_ERR_UNDEFINED = 9,        /* reference to an unknown message, signal, node or attribute */
  CANDB_ERR_ATTR_VALUE = 10,      /* attribute value of the wrong type or outside its definition */
  CANDB_ERR_NO_DATABASE = 11,     /* no open database of that name */
  CANDB_ERR_UNKNOWN_OBJECT = 12,  /* message or signal not created by this manager */
  CANDB_ERR_TOO_MANY_DATABASES = 13,
  CANDB_ERR_INVALID_NAME = 14, /* name that is not a DBC identifier (only when writing) */
  CANDB_ERR_OUT_OF_MEMORY = 15
} CANdbError;

/* Flags of OpenDatabase. */
enum {
  CANDB_OPEN_DEFAULT = 0,
  CANDB_OPEN_STRICT = 1 /* statements the reader does not model are errors, not skipped */
};

/* Flags of CloseDatabase. */
enum {
  CANDB_CLOSE_ONE = 0,
  CANDB_CLOSE_ALL = 1 /* close every open database; the name is ignored */
};

/* Bits of sigblk.flags. */
enum {
  CANDB_SIG_INTEL = 1u << 0,       /* DBC byte order 1 (little endian); clear for Motorola */
  CANDB_SIG_SIGNED = 1u << 1,      /* DBC value type '-' */
  CANDB_SIG_MULTIPLEXOR = 1u << 2, /* the multiplexor switch of its message ('M') */
  CANDB_SIG_MULTIPLEXED = 1u << 3  /* present only for switch value sigblk.mux_value ('m<n>') */
};

/* Values of sigblk.value_type (the DBC SIG_VALTYPE_ of the signal). */
enum { CANDB_VALTYPE_INTEGER = 0, CANDB_VALTYPE_FLOAT = 1, CANDB_VALTYPE_DOUBLE = 2 };

/* Attribute types. */
typedef enum CANdbAttrType {
  CANDB_ATTR_INT = 0,
  CANDB_ATTR_HEX = 1,
  CANDB_ATTR_FLOAT = 2,
  CANDB_ATTR_STRING = 3,
  CANDB_ATTR_ENUM = 4
} CANdbAttrType;

/* One attribute value; the member read is chosen by the type of the attribute definition.
   STRING values are copied by the manager; ENUM values are the index into the definition. */
typedef union can_db_attr_value_t {
  int32_t int_value;
  uint32_t hex_value;
  double float_value;
  const char* string_value;
  int32_t enum_index;
} can_db_attr_value_t;

/* A message. The identifier is the DBC identifier: bit 31 set marks an extended frame. */
typedef struct msgblk {
  char name[CANDB_NAME_SIZE]; /* 0 */
  char reserved0[3];          /* 33 */
  uint32_t id;                /* 36 */
  uint16_t length;            /* 40: data length in bytes */
  uint16_t reserved1;         /* 42 */
} msgblk;

/* A value description of a signal: (value, text, next). */
typedef struct vdblk {
  int64_t value;
  const char* text;
  struct vdblk* next;
} vdblk;

/* An attribute value linked to a signal (its start value, see the documentation). */
typedef struct attrblk {
  char name[CANDB_NAME_SIZE]; /* 0 */
  char reserved0[3];          /* 33 */
  int32_t type;               /* 36: CANdbAttrType */
  char text[72];              /* 40: the value as written in the file, cut to 71 bytes */
  double value;               /* 112: the value as a number */
} attrblk;

typedef struct sigblk {
  char name[CANDB_NAME_SIZE]; /* 0 */
  char reserved0;             /* 33 */
  uint16_t start_bit;         /* 34: DBC start bit (Motorola: most significant bit) */
  uint16_t bit_length;        /* 36 */
  uint16_t flags;             /* 38: CANDB_SIG_* */
  int32_t mux_value;          /* 40: switch value of a multiplexed signal, otherwise 0 */
  int32_t reserved1;          /* 44 */
  double factor;              /* 48 */
  double offset;              /* 56 */
  char unit[CANDB_UNIT_SIZE]; /* 64 */
  int32_t reserved2;          /* 100 */
  double minimum;             /* 104 */
  double maximum;             /* 112 */
  int32_t reserved3[3];       /* 120 */
  const char* comment;        /* 132: owned by the manager */
  struct msgblk* message;     /* 136: the message holding the signal */
  struct vdblk* values;       /* 140: owned by the manager */
  struct attrblk* linked;     /* 144: owned by the manager */
  int32_t value_type;         /* 148: CANDB_VALTYPE_* */
} sigblk;

#ifdef __cplusplus
}
#endif
