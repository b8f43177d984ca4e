#pragma once
/*
 * Fingerprint reader library: a plain C ABI, loaded at run time by the terminal's
 * reader front end. Every entry point carries the prefix "lhd_". A library that drives
 * a real reader is a drop-in replacement when it exports the same entry points with
 * the same arguments and results.
 *
 * Handles are 64-bit values; 0 always means "none". Template buffers are
 * LHD_TEMPLATE_MAX bytes: every template argument must point to that many readable
 * bytes (a shorter template followed by anything). Every entry point is thread-safe.
 *
 * This build drives a simulated device (see the end of this file).
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(LHD_BUILDING_LIBRARY)
#define LHD_API __attribute__((visibility("default")))
#else
#define LHD_API
#endif

/* Sizes. */
#define LHD_TEMPLATE_MAX 2048

/* Results. */
#define LHD_OK 0
#define LHD_ERR_FAILED (-1)           /* unexpected failure inside the library */
#define LHD_ERR_NOT_INITIALIZED (-2)  /* lhd_Init has not been called */
#define LHD_ERR_INVALID_PARAM (-3)    /* null pointer, bad size or index, unknown key */
#define LHD_ERR_NOT_SUPPORTED (-4)    /* unknown parameter code */
#define LHD_ERR_INVALID_TEMPLATE (-5) /* not a template, or a text that does not decode */
#define LHD_ERR_INVALID_DEVICE (-6)   /* device handle not open */
#define LHD_ERR_INVALID_CACHE (-7)    /* cache handle 0 or not open */
#define LHD_ERR_NO_FINGER (-8)        /* nothing on the sensor */
#define LHD_ERR_BAD_CAPTURE (-9)      /* a finger was pressed but could not be read */
#define LHD_ERR_MERGE_FAILED (-10)    /* the three templates are not of one finger */
#define LHD_ERR_NO_MATCH (-11)        /* no template in the cache is close enough */
#define LHD_ERR_BUFFER_TOO_SMALL (-12)

/* Device parameters (lhd_GetParameters / lhd_SetParameters). */
#define LHD_PARAM_IMAGE_WIDTH 1   /* read: 4-byte little-endian integer */
#define LHD_PARAM_IMAGE_HEIGHT 2  /* read: 4-byte little-endian integer */
#define LHD_PARAM_GREEN_LIGHT 102 /* write/read: 4 bytes, first 1 = on, 0 = off */
#define LHD_PARAM_RED_LIGHT 103
#define LHD_PARAM_BEEPER 104
#define LHD_PARAM_SERIAL 1103 /* read: NUL-terminated text */
/* Simulated device only: the changes of lights and beeper in order, as (code, value)
 * pairs of 4-byte little-endian integers; writing it (any value) clears it. */
#define LHD_PARAM_SIM_LOG 9001

/* Cache parameters (lhd_DBSetParameter). */
#define LHD_DB_PARAM_SECURITY 5010 /* 0 normal, 1 high, 2 very high */

/* Library. */
LHD_API int32_t lhd_Init(void);
LHD_API int32_t lhd_Terminate(void);

/* Devices. */
LHD_API int32_t lhd_GetDeviceCount(void);
LHD_API int64_t lhd_OpenDevice(int32_t index);
LHD_API int32_t lhd_CloseDevice(int64_t device);
/* size[0]: bytes available in value on entry, bytes written on return. */
LHD_API int32_t lhd_GetParameters(int64_t device, int32_t code, uint8_t* value, int32_t* size);
LHD_API int32_t lhd_SetParameters(int64_t device, int32_t code, const uint8_t* value, int32_t size);
/* image: width x height bytes of 8-bit grey, first row first. length[0]: bytes available
 * in tmpl on entry, template length on return. 0 = a finger was read. */
LHD_API int32_t lhd_AcquireFingerprint(int64_t device, uint8_t* image, uint8_t* tmpl, int32_t* length);

/* Template cache. */
LHD_API int64_t lhd_DBInit(void);
LHD_API int32_t lhd_DBFree(int64_t cache);
LHD_API int32_t lhd_DBSetParameter(int64_t cache, int32_t code, int32_t value);
/* Stores the template under id, replacing what that id held. */
LHD_API int32_t lhd_DBAdd(int64_t cache, int32_t id, const uint8_t* tmpl);
LHD_API int32_t lhd_DBDel(int64_t cache, int32_t id);
/* The number of templates, or a negative result. */
LHD_API int32_t lhd_DBCount(int64_t cache);
/* 0 = match: id[0] the best matching id, score[0] its score (0 to 100). */
LHD_API int32_t lhd_DBIdentify(int64_t cache, const uint8_t* tmpl, int32_t* id, int32_t* score);
/* Merges three presses of one finger. length[0]: bytes available in merged on entry,
 * merged length on return. */
LHD_API int32_t lhd_DBMerge(int64_t cache, const uint8_t* first, const uint8_t* second,
                            const uint8_t* third, uint8_t* merged, int32_t* length);

/* Base64 (standard alphabet, padded). lhd_BlobToBase64 writes the text and a closing NUL
 * into text (size bytes) and returns the number of characters; with text NULL it returns
 * the number of characters without writing. lhd_Base64ToBlob returns the number of bytes
 * decoded into buffer (size bytes available), LHD_ERR_INVALID_TEMPLATE for a text that
 * is not the canonical Base64 of some bytes (also one whose bits after the last byte are
 * not zero). */
LHD_API int32_t lhd_BlobToBase64(const uint8_t* tmpl, int32_t length, char* text, int32_t size);
LHD_API int32_t lhd_Base64ToBlob(const char* text, uint8_t* buffer, int32_t size);

/*
 * Simulated device.
 *
 * Presses arrive through a spool folder: each regular file whose name does not start
 * with '.' is one press; the first line of its content names the finger (any text, for
 * example "ana-indice-derecho"; an empty file is named by its file name without
 * extension). lhd_AcquireFingerprint consumes the press whose file name sorts first and
 * deletes the file; writers create the file under a name starting with '.' and rename it.
 * Like a lifted finger, a press counts only while the device is open: one whose file was
 * modified before lhd_OpenDevice, or more than LHD_SIM_PRESS_LIFETIME_MS ago, is never
 * taken. Its writer may withdraw it by deleting the file (whoever deletes it owns it: a
 * writer that cannot delete its file knows it was read); one older than
 * LHD_SIM_PRESS_DISCARD_MS is deleted by the library.
 *
 * Settings, each taken from lhd_Configure when given there, else from the environment:
 *   key "spool"            LHD_SPOOL               spool folder (default "spool")
 *   key "noDevice"         LHD_NO_DEVICE           1: no reader attached (lhd_OpenDevice gives 0)
 *   key "readFailureEvery" LHD_READ_FAILURE_EVERY  N > 0: every Nth press since lhd_Init
 *                                                  cannot be read
 *   key "debug"            LHD_DEBUG               1: print presses, lights and beeper to stderr
 * lhd_Configure with value NULL forgets the configured value. The environment is read by
 * lhd_Init; configured values take effect at once. A library for a real reader need not
 * export lhd_Configure.
 */
LHD_API int32_t lhd_Configure(const char* key, const char* value);

/* Simulated device: how long a press counts, and when one nobody read is deleted. */
#define LHD_SIM_PRESS_LIFETIME_MS 5000
#define LHD_SIM_PRESS_DISCARD_MS 60000

#ifdef __cplusplus
}
#endif
