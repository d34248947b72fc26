#!/usr/bin/env python3
# preview.py: composes mock-up screens (home, run, game over, pause, a window) from the built sprites.
# For judging the art in place; positions are illustrative, the game places things itself.
import json, struct
import argparse, os, shutil
ap = argparse.ArgumentParser(description="Scene mock-ups of the built art, to judge it in place.")
ap.add_argument("--assets", required=True, help="the build asset folder (GRAVANTA_ASSET_DIR)")
ap.add_argument("--out", required=True, help="where the mock-up SVGs and PNGs go")
args = ap.parse_args()
A = args.assets.rstrip("/") + "/"
os.makedirs(args.out, exist_ok=True)
shutil.copytree(A + "sprites", os.path.join(args.out, "sprites"), dirs_exist_ok=True)
man=json.load(open(A+'manifest.json'))
def size(name,i):
    with open(f'{A}sprites/{name}_{i}.png','rb') as f:
        d=f.read(24); return struct.unpack('>II',d[16:24])
def spr(name,i,x,y,sc=1.0,rot=0,op=1.0):
    w,h=size(name,i); ox,oy=man['sprites'][name]['origin']
    return (f'<g transform="translate({x} {y}) rotate({-rot}) scale({sc})" opacity="{op}">'
            f'<image href="sprites/{name}_{i}.png" x="{-ox}" y="{-oy}" width="{w}" height="{h}"/></g>')
def scene(kind):
    b=f'<image href="sprites/bgsky_0.png" x="0" y="0" width="640" height="1136" preserveAspectRatio="none"/>'
    for fr,x,y,s,op,r in [(3,80,120,0.9,1,-5),(5,420,380,0.95,1,4),(7,150,640,0.85,1,-3),(2,300,220,0.5,0.5,6),(6,600,480,0.6,0.5,0),(8,350,760,0.45,0.5,0)]:
        b+=spr('sprCloudSwf',fr,x,y,s,r,op)
    b+='<rect x="0" y="1040" width="640" height="200" fill="#808080"/>'
    b+=spr('sprBarricata',0,0,1040)
    cx,cy=320,1010
    b+=spr('sprFionda',0,cx,cy)
    px,py=cx+30,cy-60+120
    b+=spr('sprCat',3,px,py,1,70)
    for (ax,ay),sx in [((cx+25,cy-50),px+10),((cx-27,cy-50),px-10)]:
        b+=f'<line x1="{ax}" y1="{ay}" x2="{sx}" y2="{py}" stroke="black" stroke-width="7"/><line x1="{ax}" y1="{ay}" x2="{sx}" y2="{py}" stroke="#ffff00" stroke-width="4"/>'
    b+=spr('sprFiondaL',0,px,py+5,1,-14)
    if kind=='home':
        b+=spr('sprZombieLogo',0,320,200,1,1)
        b+='<text x="320" y="610" font-family="League Spartan" font-weight="700" font-size="40" text-anchor="middle" fill="#ffdddd" stroke="black" stroke-width="6" paint-order="stroke">Hit the logo to Start</text>'
        for k,n in enumerate(['sprButtonUser','sprButtonLeaderboard','sprButtonOption','sprButtonCredits','sprButtonConfig']):
            b+=spr(n,0,65,420+k*110)
        for k,n in enumerate(['sprButtonFacebook','sprButtonTwitter','sprButtonRate']):
            b+=spr(n,0,575,420+k*110)
        b+=spr('sprDito',3,420,880)
    if kind=='run':
        for t,(x,y,p,z,r) in enumerate([(120,300,0,0,-8),(300,520,3,1,5),(500,200,1,2,0),(200,760,5,3,12)]):
            # kind 1 is stored turned; the game draws it at about 231 degrees, r off that
            b+=spr('sprParachute_1',p,x,y,1,231+r)+spr('sprZombie_1',z,x,y,1,231+r)
        b+=spr('sprZombie_2',1,420,640)+spr('sprZombie_3',4,540,420)+spr('sprZombie_3',0,90,560)
        b+=spr('spr_obj_cassa',0,380,300,1,20)+spr('sprAttention',0,240,10)
        for k in range(8): b+=spr('sprTrackDot',0,350+k*14,930-k*40,1,0,0.4)
        b+=spr('sprCat',3,470,640,1,60)+spr('sprPlus',2,300,470,0.9)
        b+=spr('sprSmokePuff',1,560,900,0.5)+spr('sprStoneShard',0,540,890)+spr('sprWoodShard',1,575,905)
        b+=spr('sprLife',2,575,0)+spr('sprPause',0,0,82)
        x=8
        for ch in '1286':
            d=int(ch); w,h=size('sprDigits',d)
            b+=f'<image href="sprites/sprDigits_{d}.png" x="{x}" y="2" width="{w}" height="{h}"/>'; x+=w+2
    if kind=='over':
        b+=spr('sprGameOver',0,320,570)+spr('sprGameOverB',0,70,467)+spr('sprGameOverHome',0,60,760)
    if kind=='pause':
        b+='<rect x="0" y="0" width="640" height="1136" fill="black" opacity="0.8"/>'
        b+=spr('sprPause',1,0,82)
        for x,n in [(150,'sprButtonResume'),(320,'sprButtonRetry'),(490,'sprButtonHome')]:
            b+=spr(n,0,x,282)
    if kind=='window':
        b+='<filter id="t"><feColorMatrix type="matrix" values="0.565 0 0 0 0 0 0.231 0 0 0 0 0 0.455 0 0 0 0 0 1 0"/></filter>'
        b+='<image href="sprites/win_windowZombie_0.png" x="16" y="140" width="608" height="880" filter="url(#t)"/>'
        b+='<g filter="url(#t)">'+''.join(spr('sprWindowButton',0,40,600+k*90) for k in range(3))+'</g>'
        b+=''.join(f'<text x="168" y="{646+k*90}" font-family="Comic Neue" font-weight="700" font-size="32" text-anchor="middle" fill="white">{t}</text>' for k,t in enumerate(['Login','Register','Log Out']))
        b+='<text x="50" y="330" font-family="Comic Neue" font-weight="700" font-size="26" fill="white">Gravanta Account</text>'
        b+=spr('sprIconUser',0,16,140)+spr('sprButtonClose',0,530,150)
        b+=spr('sprCheckbox',1,40,880)+spr('sprSwitchMusic',1,400,600)+spr('sprSwitchAudio',0,400,700)
        b+=spr('swi_Switch',0,400+51+17,611)+spr('swi_Switch',0,400+17,711)
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="640" height="1136">{b}</svg>'
for k in ['home','run','over','pause','window']:
    path = os.path.join(args.out, k + '.svg')
    open(path, 'w').write(scene(k))
    os.system(f'rsvg-convert {path} -o {os.path.join(args.out, k + ".png")}')
print('wrote', ', '.join(k + '.png' for k in ['home','run','over','pause','window']), 'to', args.out)
