/* Canmill: flat C interface for reading and writing CAN databases (DBC files).
   Every record and list returned is allocated with calloc; release a list with
   eFreeSignalInfoList / eFreeSignalInfoExList, or node by node with free(). */
#pragma once

#include <stdint.h>

#include "candb_types.hpp"

#if defined(__GNUC__)
#define CANMILL_API __attribute__((visibility("default")))
#else
#define CANMILL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Offsets in the comments are those of a 32-bit build. */
typedef struct ValueDescription {
  int32_t value;                 /* 0: low 32 bits of the described value */
  char text[36];                 /* 4: cut to 35 bytes */
  struct ValueDescription* next; /* 40 */
} ValueDescription;

typedef struct SignalInfo {
  char message_name[33];   /* 0 */
  char signal_name[33];    /* 33 */
  char reserved0[2];       /* 66 */
  uint32_t message_id;     /* 68: bit 31 set for an extended identifier */
  uint32_t start_bit;      /* 72: DBC convention (Motorola: most significant bit) */
  uint32_t bit_length;     /* 76 */
  uint32_t byte_order;     /* 80: 1 Intel, 0 Motorola */
  uint32_t is_signed;      /* 84 */
  double factor;           /* 88 */
  double offset;           /* 96 */
  double minimum;          /* 104 */
  double maximum;          /* 112 */
  uint32_t is_multiplexor; /* 120 */
  uint32_t is_multiplexed; /* 124 */
  int32_t mux_value;       /* 128: switch value of a multiplexed signal */
  int32_t reserved1;       /* 132 */
  double start_value;      /* 136: GenSigStartValue of the signal, 0.0 without one */
  char unit[36];           /* 144 */
  uint32_t message_length; /* 180 */
  int32_t value_type;      /* 184: CANDB_VALTYPE_* (integer, IEEE float, IEEE double) */
  struct SignalInfo* next; /* 188 */
} SignalInfo;

typedef struct SignalInfoEx {
  char message_name[33];
  char signal_name[33];
  char reserved0[2];
  uint32_t message_id;
  uint32_t start_bit;
  uint32_t bit_length;
  uint32_t byte_order;
  uint32_t is_signed;
  double factor;
  double offset;
  double minimum;
  double maximum;
  uint32_t is_multiplexor;
  uint32_t is_multiplexed;
  int32_t mux_value;
  int32_t reserved1;
  double start_value;
  char unit[36];
  uint32_t message_length;
  int32_t value_type;
  uint32_t value_count;         /* 188 */
  ValueDescription* values;     /* 192: in reverse order of the database */
  ValueDescription* last_value; /* 196: the node created last */
  char* comment;                /* 200: own copy, null without comment */
  struct SignalInfoEx* next;    /* 204 */
} SignalInfoEx;

/* Managers are handles of the CAN database manager; a write manager is also a manager. */
CANMILL_API void* eNewCANdbManager(int max_databases);
CANMILL_API void* eDeleteCANdbManager(void* manager);
CANMILL_API int eOpenDatabase(void* manager, const char* path, char* name_out, int flags);
CANMILL_API int eCloseDatabase(void* manager, const char* database, int flags);
CANMILL_API int eMessageCount(void* manager, const char* database);
CANMILL_API SignalInfo* eCANdbMessageIterator(void* manager, const char* database);
CANMILL_API SignalInfoEx* eCANdbEnumMessageIterator(void* manager, const char* database);

CANMILL_API void* eNewCANdbWriteManager(int max_databases);
CANMILL_API void* eDeleteCANdbWriteManager(void* manager);
CANMILL_API int eCreateDatabase(void* manager, const char* name, char* name_out,
                                const char* template_path);
CANMILL_API int eWriteDatabase(void* manager, const char* database, const char* path);
CANMILL_API msgblk* eCreateMessage(void* manager, const char* database, int position,
                                   const char* name, uint32_t id, uint32_t length);
CANMILL_API sigblk* eCreateSignal(void* manager, msgblk* message, int position, const char* name,
                                  uint32_t start_bit, uint32_t bit_length, uint32_t byte_order,
                                  uint32_t is_signed, double factor, double offset, double minimum,
                                  double maximum, uint32_t is_multiplexor, uint32_t is_multiplexed,
                                  int32_t mux_value, const char* unit, int32_t value_type,
                                  const char* comment);
CANMILL_API int eSetSigAttrValue(void* manager, sigblk* signal, const char* attribute,
                                 can_db_attr_value_t value);
CANMILL_API int eSetMsgAttrValue(void* manager, msgblk* message, const char* attribute,
                                 can_db_attr_value_t value);
CANMILL_API int eSetDbAttrValue(void* manager, const char* database, const char* attribute,
                                can_db_attr_value_t value);
CANMILL_API int eDeleteMessage(void* manager, msgblk* message, const char* database);
CANMILL_API int eDeleteSignal(void* manager, sigblk* signal, msgblk* message);

/* Additions: the line of the last failed read, and releasing the lists. */
CANMILL_API int eLastErrorLine(void* manager);

/* Warnings of the last read of a file (eOpenDatabase, eCreateDatabase with a template): what
   the default mode tolerated, in file order. eWarningCount gives their number, -1 for a null
   manager. eGetWarning copies warning `index` (0-based): its line, its statement keyword into
   `statement_out` (CANMILL_WARNING_STATEMENT_SIZE bytes) and its reason into `reason_out`
   (CANMILL_WARNING_REASON_SIZE bytes), each cut to fit and zero-terminated. Result: CANDB_OK,
   CANDB_ERR_INVALID_ARGUMENT for a null manager or pointer, CANDB_ERR_RANGE for an index
   outside 0 .. count - 1 (nothing written then). */
enum { CANMILL_WARNING_STATEMENT_SIZE = 33, CANMILL_WARNING_REASON_SIZE = 256 };
CANMILL_API int eWarningCount(void* manager);
CANMILL_API int eGetWarning(void* manager, int index, int* line, char* statement_out,
                            char* reason_out);
CANMILL_API void eFreeSignalInfoList(SignalInfo* list);
CANMILL_API void eFreeSignalInfoExList(SignalInfoEx* list);

CANMILL_API int fnCanlink(void);
CANMILL_API extern int nCanlink;

#ifdef __cplusplus
}

class CANMILL_API CCanlink {
 public:
  CCanlink();
  CCanlink& operator=(const CCanlink& other);

 private:
  int word_;
};
#endif
