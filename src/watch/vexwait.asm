; VEXWAIT.COM: asks vexwatch for the menus at a caller's logon and waits
; for its answer.
;
;   VEXWAIT FLAG REQUEST [SECONDS]
;
; Removes an old FLAG, writes the REQUEST file, then polls for FLAG by
; opening it by name, for at most SECONDS (default 5, at most 600), counted
; in BIOS timer ticks. Both files are named exactly, never looked up in a
; listing: the emulator lists a folder once and does not see a file made on
; the host side since, but it opens or removes it by its exact name (which
; is why vexwatch writes the flag in capitals). The batch's DEL and IF EXIST
; go through the listing, so this program does the removing itself.
; The exit code is for IF ERRORLEVEL in the batch:
;   0  the flag came and says the menus were built ("OK")
;   1  no flag before the time ran out
;   2  the flag came and says the build failed
;   3  bad arguments, or the request could not be written (said here)
; Nothing is printed except the usage on bad arguments, and a line naming
; the request file and DOS's reason when it cannot be written.

        cpu     8086
        org     100h

BIOS_DATA       equ     0040h
TICKS           equ     006Ch           ; dword, 18.2 a second since midnight
TICKS_DAY_LO    equ     00B0h           ; 1800B0h ticks in a day
TICKS_DAY_HI    equ     0018h
DEFAULT_SECONDS equ     5
MAX_SECONDS     equ     600
; The BIOS wait (INT 15h AH=86h) counts down by the clock chip's periodic
; interrupt, taking off about 976 microseconds at each (997 in the
; emulators), and returns at the interrupt that brings it to 0: any wait up
; to that returns at the next interrupt, a millisecond at most; 1000 would
; take two.
WAIT_MICROSECONDS equ   500

start:
        cld
        mov     si, 81h                 ; the command tail, after its length
        xor     bx, bx
        mov     bl, [80h]
        mov     byte [si+bx], 0         ; end it with NUL instead of CR
        call    skip_blanks
        cmp     byte [si], 0
        je      usage
        mov     [flag_name], si
        call    skip_word
        cmp     byte [si], 0
        je      usage                   ; no request file named
        mov     byte [si], 0            ; the flag's name ends here
        inc     si
        call    skip_blanks
        cmp     byte [si], 0
        je      usage
        mov     [request_name], si
        call    skip_word
        mov     ax, DEFAULT_SECONDS
        cmp     byte [si], 0
        je      have_seconds
        mov     byte [si], 0            ; the request's name ends here
        inc     si
        call    skip_blanks
        cmp     byte [si], 0
        je      have_seconds_default
        call    read_number             ; ax = seconds, CF on a bad number
        jc      usage
        cmp     byte [si], 0
        jne     usage
        jmp     have_seconds
have_seconds_default:
        mov     ax, DEFAULT_SECONDS
have_seconds:
        cmp     ax, MAX_SECONDS
        ja      usage
        ; ticks = seconds * 91 / 5 (18.2 a second), plus one for the tick
        ; that is already under way
        mov     cx, 91
        mul     cx
        mov     cx, 5
        div     cx
        inc     ax
        mov     [limit], ax

        ; an old flag would answer this request at once
        mov     dx, [flag_name]
        mov     ah, 41h                 ; delete; missing is fine
        int     21h

        mov     dx, [request_name]
        mov     ah, 3Ch                 ; create or truncate
        xor     cx, cx
        int     21h
        jc      no_request
        mov     bx, ax
        mov     ah, 40h                 ; write
        mov     cx, request_text_end - request_text
        mov     dx, request_text
        int     21h
        mov     ah, 3Eh                 ; close: the host side sees it now
        int     21h

        call    read_ticks
        mov     [start_lo], ax
        mov     [start_hi], dx

poll:
        mov     dx, [flag_name]
        mov     ax, 3D00h               ; open for reading
        int     21h
        jnc     got_flag
        call    elapsed_ticks
        cmp     ax, [limit]
        jae     timed_out
        ; till the next tick of the clock chip's periodic interrupt
        ; (1024 a second), so the emulator can idle; where the call is
        ; missing the loop simply polls faster
        mov     ah, 86h
        xor     cx, cx
        mov     dx, WAIT_MICROSECONDS
        int     15h
        jmp     poll

got_flag:
        mov     bx, ax
        mov     byte [status], 0
        mov     ah, 3Fh                 ; read its first byte
        mov     cx, 1
        mov     dx, status
        int     21h
        mov     ah, 3Eh                 ; close
        int     21h
        mov     al, 0
        cmp     byte [status], 'O'
        je      exit
        mov     al, 2
        jmp     exit

timed_out:
        mov     al, 1
        jmp     exit

no_request:
        mov     [dos_error], ax
        mov     dx, no_request_text
        mov     ah, 09h
        int     21h
        mov     si, [request_name]
        call    print_text
        mov     ax, [dos_error]
        mov     dx, no_folder_text      ; 2 and 3: no such file or path
        cmp     ax, 3
        jbe     .reason
        mov     dx, denied_text         ; 5: access denied
        cmp     ax, 5
        je      .reason
        mov     dx, other_text
        mov     ah, 09h
        int     21h
        mov     ax, [dos_error]
        call    print_number
        mov     dx, line_end
.reason:
        mov     ah, 09h
        int     21h
        mov     al, 3                   ; said here; the batch goes on quietly
        jmp     exit

usage:
        mov     dx, usage_text
        mov     ah, 09h
        int     21h
        mov     al, 3
exit:
        mov     ah, 4Ch
        int     21h

; si: prints the NUL-ended text there
print_text:
        lodsb
        cmp     al, 0
        je      .done
        mov     dl, al
        mov     ah, 02h
        int     21h
        jmp     print_text
.done:  ret

; ax: prints it in decimal
print_number:
        xor     cx, cx
        mov     bx, 10
.split: xor     dx, dx
        div     bx
        push    dx
        inc     cx
        cmp     ax, 0
        jne     .split
.print: pop     dx
        add     dl, '0'
        mov     ah, 02h
        int     21h
        loop    .print
        ret

; si: skips blanks and tabs
skip_blanks:
        cmp     byte [si], ' '
        je      .next
        cmp     byte [si], 9
        jne     .done
.next:  inc     si
        jmp     skip_blanks
.done:  ret

; si: skips to the first blank, tab or NUL
skip_word:
        mov     al, [si]
        cmp     al, 0
        je      .done
        cmp     al, ' '
        je      .done
        cmp     al, 9
        je      .done
        inc     si
        jmp     skip_word
.done:  ret

; si: decimal digits to ax (CF set when there are none or too many);
; stops at the first non-digit
read_number:
        xor     ax, ax
        xor     cx, cx                  ; digits seen
.loop:  mov     bl, [si]
        cmp     bl, '0'
        jb      .end
        cmp     bl, '9'
        ja      .end
        cmp     cx, 4
        jae     .bad
        mov     dx, 10
        mul     dx
        sub     bl, '0'
        xor     bh, bh
        add     ax, bx
        inc     cx
        inc     si
        jmp     .loop
.end:   cmp     cx, 0
        je      .bad
        cmp     byte [si], ' '          ; trailing blanks are fine
        jne     .ok
        call    skip_blanks
.ok:    clc
        ret
.bad:   stc
        ret

; dx:ax = the BIOS tick count, read with interrupts off so both words match
read_ticks:
        push    ds
        mov     ax, BIOS_DATA
        mov     ds, ax
        cli
        mov     ax, [TICKS]
        mov     dx, [TICKS+2]
        sti
        pop     ds
        ret

; ax = ticks since the start, across midnight (capped at 65535)
elapsed_ticks:
        call    read_ticks
        sub     ax, [start_lo]
        sbb     dx, [start_hi]
        jnc     .positive
        add     ax, TICKS_DAY_LO        ; the count went back to 0 at midnight
        adc     dx, TICKS_DAY_HI
.positive:
        cmp     dx, 0
        je      .done
        mov     ax, 0FFFFh
.done:  ret

usage_text      db      'Usage: VEXWAIT FLAG REQUEST [SECONDS]', 13, 10, '$'
no_request_text db      'VEXWAIT: cannot write the request file $'
no_folder_text  db      ': path not found', 13, 10, '$'
denied_text     db      ': access denied', 13, 10, '$'
other_text      db      ': DOS error $'
line_end        db      13, 10, '$'
request_text    db      'logon', 13, 10
request_text_end:

flag_name       dw      0
request_name    dw      0
limit           dw      0
start_lo        dw      0
start_hi        dw      0
status          db      0
dos_error       dw      0
