/* The player dialog's template and control numbers, and what the desktop's media keys press.
   Read by the program and by res/tonlark.rc alike, so it holds #define lines and comments only. */

#define PLAYER_DIALOG "Play"

#define IDC_PATH 401
#define IDC_STATUS 402
#define IDC_ALL 403
#define IDC_PAUSE 404
#define IDC_CONTINUE 405
#define IDC_STOP 406
#define IDC_FILENAME 422
#define IDC_FILES 424
#define IDC_DIRS 426
#define IDC_QUEUE 428
#define IDC_WAVE 429
#define IDC_MUSIC 430
#define IDC_VOICE 431
#define IDC_MCI 432
#define IDC_PLAY 435
#define IDC_OPEN 438
#define IDC_LOOP 439
#define IDC_RANDOM 440
#define IDC_AUTOSTART 441
#define IDC_REPEAT 442
#define IDC_CLEAR 451
#define IDC_HELP 998
#define IDM_ABOUT 450
